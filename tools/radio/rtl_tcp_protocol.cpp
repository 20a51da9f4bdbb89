// The rtl_tcp greeting and commands, encoded and decoded.
#include "radio/rtl_tcp_protocol.h"

#include <cstring>

namespace radio::rtl_tcp {
namespace {

// Each byte is widened to an unsigned 32-bit value before it is shifted, so a top byte of 0x80 or
// more cannot land in the sign bit of an int. The result does not depend on the host's byte order.
// The caller must have four readable bytes at p.
uint32_t ReadBigEndian(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Inverse of ReadBigEndian: each cast keeps the low eight bits of the shifted value, so 1234
// (0x04d2) is written as 00 00 04 d2.
void WriteBigEndian(uint32_t value, uint8_t *p) {
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

// Signed values travel as their two's complement.
uint32_t AsWord(int value) { return static_cast<uint32_t>(static_cast<int64_t>(value) & 0xffffffff); }

} // namespace

// The prefix is judged before the length, so a wrong server is reported by its first bytes even
// when fewer than 12 came; under 4 bytes only the count can be reported. *greeting is written only
// on success and *problem only on failure.
bool ParseGreeting(const uint8_t *bytes, size_t size, Greeting *greeting, std::string *problem) {
    if (size >= 4 && std::memcmp(bytes, "RTL0", 4) != 0) {
        static const char kHex[] = "0123456789abcdef";
        std::string first;
        for (size_t i = 0; i < 4; ++i) {
            // High nibble first, two digits a byte, so unprintable bytes stay readable in the
            // message: "SSH-" shows as 5353482d.
            first += kHex[bytes[i] >> 4];
            first += kHex[bytes[i] & 15];
        }
        *problem = "not an rtl_tcp server: its first bytes are " + first + " where the greeting starts with RTL0";
        return false;
    }
    if (size < kGreetingSize) {
        *problem = "not an rtl_tcp server: it sent " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
                   " where its greeting has 12";
        return false;
    }
    greeting->tunerType = ReadBigEndian(bytes + 4);
    greeting->gainCount = ReadBigEndian(bytes + 8);
    return true;
}

std::array<uint8_t, kGreetingSize> EncodeGreeting(const Greeting &greeting) {
    std::array<uint8_t, kGreetingSize> bytes{'R', 'T', 'L', '0'};
    WriteBigEndian(greeting.tunerType, bytes.data() + 4);
    WriteBigEndian(greeting.gainCount, bytes.data() + 8);
    return bytes;
}

std::string TunerName(uint32_t tunerType) {
    static const char *const kNames[] = {"unknown tuner", "E4000", "FC0012", "FC0013", "FC2580", "R820T", "R828D"};
    // The type is unsigned, so this one comparison guards the whole index; type 9 falls through to
    // "unknown tuner 9".
    if (tunerType < sizeof kNames / sizeof kNames[0]) return kNames[tunerType];
    return "unknown tuner " + std::to_string(tunerType);
}

// Byte 0 is the command and bytes 1 to 4 the value: a gain of 496 tenths becomes 04 00 00 01 f0,
// and one of -10 becomes 04 ff ff ff f6.
CommandBytes EncodeCommand(Command command, uint32_t value) {
    CommandBytes bytes{static_cast<uint8_t>(command)};
    WriteBigEndian(value, bytes.data() + 1);
    return bytes;
}

CommandBytes SetFrequency(uint32_t hz) { return EncodeCommand(Command::kFrequency, hz); }
CommandBytes SetSampleRate(uint32_t samplesPerSecond) { return EncodeCommand(Command::kSampleRate, samplesPerSecond); }
CommandBytes SetGainMode(bool manual) { return EncodeCommand(Command::kGainMode, manual ? 1 : 0); }
CommandBytes SetGain(int tenthsOfDb) { return EncodeCommand(Command::kGain, AsWord(tenthsOfDb)); }
CommandBytes SetFrequencyCorrection(int ppm) { return EncodeCommand(Command::kFrequencyCorrection, AsWord(ppm)); }
CommandBytes SetAgc(bool on) { return EncodeCommand(Command::kAgc, on ? 1 : 0); }

// No size is passed, so the caller must already have collected all five bytes.
void DecodeCommand(const uint8_t *bytes, uint8_t *command, uint32_t *value) {
    *command = bytes[0];
    *value = ReadBigEndian(bytes + 1);
}

} // namespace radio::rtl_tcp
