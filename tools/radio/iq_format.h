// IQ sample formats: raw interleaved I/Q bytes (u8 as rtl_sdr writes, s8,
// s16 and f32 little-endian) to complex floats, the format told by a file
// suffix or an option's name, and two-channel WAV headers (as SDR programs
// record IQ). Pure functions over bytes the caller has read.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace radio {

enum class IqFormat { kU8, kS8, kS16, kF32 };

// Bytes of one complex sample: 2, 2, 4, 8.
int IqSampleBytes(IqFormat format);
// "u8", "s8", "s16", "f32".
const char *IqFormatName(IqFormat format);
// The names above, case-insensitive (an --iq-format value).
bool IqFormatFromName(std::string_view name, IqFormat *format);
// .cu8 .u8 .iq: u8; .cs8: s8; .cs16: s16; .cf32 .cfile: f32; any case.
bool IqFormatFromSuffix(std::string_view path, IqFormat *format);
// A .wav suffix, any case.
bool IsWavPath(std::string_view path);

// Converts samples complex samples (samples * IqSampleBytes bytes) to
// floats: u8 (x - 127.5) / 128, s8 x / 128, s16 x / 32768, f32 as is, a
// value that is not finite read as 0.
void ConvertIq(IqFormat format, const uint8_t *bytes, size_t samples, std::complex<float> *out);

// Converts a byte stream chunk by chunk, keeping a sample cut between two
// chunks for the next one.
struct IqConverter {
    IqFormat format = IqFormat::kU8;
    uint8_t partial[8] = {};
    int partialBytes = 0;

    explicit IqConverter(IqFormat f = IqFormat::kU8) : format(f) {}
    // The most samples Push can write for size bytes.
    size_t MaxSamples(size_t size) const;
    // Converts size bytes (after the bytes kept from the last chunk);
    // returns the samples written to out (room for MaxSamples(size)).
    size_t Push(const uint8_t *bytes, size_t size, std::complex<float> *out);
    // Bytes of a sample begun but not finished: at the end of the stream,
    // a truncated last sample, counted and dropped.
    int PendingBytes() const { return partialBytes; }
};

constexpr uint32_t kIqSampleRate = 2048000;
constexpr uint64_t kUnknownSize = ~uint64_t{0};

struct WavInfo {
    IqFormat format = IqFormat::kU8;
    uint32_t sampleRate = 0;
    uint64_t dataOffset = 0; // where the samples begin
    // Bytes of samples from dataOffset, whole samples only; kUnknownSize
    // when the header does not tell and the file size is unknown (read to
    // the end).
    uint64_t dataBytes = 0;
    uint32_t truncatedBytes = 0; // a last sample cut short, dropped
    std::string note;            // one line when the header's length was not used as written
};

enum class WavStatus {
    kOk,
    kNotWav,   // no RIFF/RF64 WAVE header: the bytes are something else
    kRefused,  // a WAV file this receiver cannot use; reason says why
    kTooShort, // the header goes on past the bytes given: give more
};

// header: the file's first bytes (the whole header up to the start of the
// samples); fileSize: the file's length, or kUnknownSize (a pipe). On
// kRefused or kTooShort, reason holds one line.
WavStatus ParseWavHeader(const uint8_t *header, size_t size, uint64_t fileSize, WavInfo *info, std::string *reason);

} // namespace radio
