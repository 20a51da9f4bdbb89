// The rtl_tcp network protocol, as pure functions: the server's 12-byte
// greeting ("RTL0", tuner type, gain count: big-endian 32-bit words) and the
// client's 5-byte commands (a command byte, then a big-endian 32-bit value).
// After the greeting the server sends unsigned 8-bit I/Q pairs without end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace radio::rtl_tcp {

constexpr size_t kGreetingSize = 12;
constexpr size_t kCommandSize = 5;

enum class Command : uint8_t {
    kFrequency = 0x01,           // centre frequency in Hz
    kSampleRate = 0x02,          // samples per second
    kGainMode = 0x03,            // 0 automatic gain, 1 manual
    kGain = 0x04,                // tuner gain in tenths of dB (manual mode)
    kFrequencyCorrection = 0x05, // ppm, signed
    kAgc = 0x08,                 // the demodulator chip's AGC: 0 off, 1 on
};

struct Greeting {
    uint32_t tunerType = 0; // 0 unknown, 1 E4000, 2 FC0012, 3 FC0013, 4 FC2580, 5 R820T, 6 R828D
    uint32_t gainCount = 0; // how many gain steps the tuner has
};

// The greeting from the first bytes the server sent. False with one line in
// *problem when there are fewer than 12 or they do not start with "RTL0".
bool ParseGreeting(const uint8_t *bytes, size_t size, Greeting *greeting, std::string *problem);

// The 12 bytes a server sends first (for test servers).
std::array<uint8_t, kGreetingSize> EncodeGreeting(const Greeting &greeting);

// The name of a tuner type for messages ("R820T", "unknown tuner 9").
std::string TunerName(uint32_t tunerType);

using CommandBytes = std::array<uint8_t, kCommandSize>;

CommandBytes EncodeCommand(Command command, uint32_t value);
CommandBytes SetFrequency(uint32_t hz);
CommandBytes SetSampleRate(uint32_t samplesPerSecond);
CommandBytes SetGainMode(bool manual);
CommandBytes SetGain(int tenthsOfDb); // negative gains as two's complement
CommandBytes SetFrequencyCorrection(int ppm);
CommandBytes SetAgc(bool on);

// The command byte and value of 5 command bytes (for test servers; any
// command byte, known or not, is taken).
void DecodeCommand(const uint8_t *bytes, uint8_t *command, uint32_t *value);

} // namespace radio::rtl_tcp
