// IQ byte formats to complex floats, and the WAV header of IQ recordings.
#include "radio/iq_format.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace radio {
namespace {

// Turns interleaved I/Q bytes into complex floats, and reads a WAV header to find which of those
// formats a recording holds and where its samples lie. IqSampleBytes gives the step that
// ConvertIq, IqConverter and ParseWavHeader share, so a format's size is set in one place. A
// stream goes through IqConverter::Push, which completes a sample left over from the previous
// chunk, hands the whole samples to ConvertIq and keeps the tail. ParseWavHeader walks the chunks
// from byte 12 and needs an accepted fmt chunk before the data chunk. Apart from the converter's
// kept bytes, no state lasts between calls.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The directory part is cut off first, so a dot in a folder name is not taken for a suffix:
// "rec.d/take" gives an empty view, "rec.d/take.cu8" gives ".cu8". The view points into path and
// lives no longer than its characters.
std::string_view Suffix(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift: a byte promotes to int, and 0x80 << 24 would
// reach the sign bit. Building values from bytes also means p needs no alignment.
uint32_t Le32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Le64(const uint8_t *p) { return Le32(p) | static_cast<uint64_t>(Le32(p + 4)) << 32; }

// A chunk id fit for a message: anything unprintable as '?'.
std::string ChunkName(const uint8_t *id) {
    std::string name;
    for (int i = 0; i < 4; ++i) name += id[i] >= 0x20 && id[i] < 0x7F ? static_cast<char>(id[i]) : '?';
    return name;
}

// One NaN or infinity would spread through every later sum it enters, so it becomes silence here.
float FiniteOrZero(uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    return std::isfinite(v) ? v : 0.0f;
}

// Reads one whole sample at p, which must hold IqSampleBytes(format) bytes. Unsigned bytes centre
// on 127.5, so 0 and 255 map to -0.99609375 and +0.99609375; the signed formats reach exactly -1
// but stay just below +1.
void ConvertOne(IqFormat format, const uint8_t *p, std::complex<float> *out) {
    switch (format) {
    case IqFormat::kU8:
        *out = {(p[0] - 127.5f) / 128.0f, (p[1] - 127.5f) / 128.0f};
        break;
    case IqFormat::kS8:
        *out = {static_cast<int8_t>(p[0]) / 128.0f, static_cast<int8_t>(p[1]) / 128.0f};
        break;
    case IqFormat::kS16:
        *out = {static_cast<int16_t>(Le16(p)) / 32768.0f, static_cast<int16_t>(Le16(p + 2)) / 32768.0f};
        break;
    case IqFormat::kF32:
        *out = {FiniteOrZero(Le32(p)), FiniteOrZero(Le32(p + 4))};
        break;
    }
}

} // namespace

int IqSampleBytes(IqFormat format) {
    switch (format) {
    case IqFormat::kU8:
    case IqFormat::kS8:
        return 2;
    case IqFormat::kS16:
        return 4;
    case IqFormat::kF32:
        return 8;
    }
    // Reached only by a value outside the enum; a nonzero answer matters because callers divide by
    // it.
    return 2;
}

const char *IqFormatName(IqFormat format) {
    switch (format) {
    case IqFormat::kU8:
        return "u8";
    case IqFormat::kS8:
        return "s8";
    case IqFormat::kS16:
        return "s16";
    case IqFormat::kF32:
        return "f32";
    }
    return "u8";
}

bool IqFormatFromName(std::string_view name, IqFormat *format) {
    // Compares against IqFormatName, so both directions share one spelling. A new format has to
    // join this list to be found by name.
    for (IqFormat f : {IqFormat::kU8, IqFormat::kS8, IqFormat::kS16, IqFormat::kF32}) {
        if (EqualNoCase(name, IqFormatName(f))) {
            *format = f;
            return true;
        }
    }
    return false;
}

bool IqFormatFromSuffix(std::string_view path, IqFormat *format) {
    struct Entry {
        const char *suffix;
        IqFormat format;
    };
    static constexpr Entry kSuffixes[] = {
        {".cu8", IqFormat::kU8},   {".u8", IqFormat::kU8},    {".iq", IqFormat::kU8},     {".cs8", IqFormat::kS8},
        {".cs16", IqFormat::kS16}, {".cf32", IqFormat::kF32}, {".cfile", IqFormat::kF32},
    };
    const std::string_view suffix = Suffix(path);
    // A path without a suffix yields an empty view, which differs in length from each entry, so
    // *format stays untouched.
    for (const Entry &e : kSuffixes) {
        if (EqualNoCase(suffix, e.suffix)) {
            *format = e.format;
            return true;
        }
    }
    return false;
}

bool IsWavPath(std::string_view path) { return EqualNoCase(Suffix(path), ".wav"); }

void ConvertIq(IqFormat format, const uint8_t *bytes, size_t samples, std::complex<float> *out) {
    const size_t step = static_cast<size_t>(IqSampleBytes(format));
    // Multiplying by 1/128 gives the same floats as ConvertOne's division, since 128 is a power of
    // two; a sample split between chunks therefore converts like its neighbours.
    if (format == IqFormat::kU8) { // the common case, kept tight
        for (size_t i = 0; i < samples; ++i) {
            out[i] = {(bytes[2 * i] - 127.5f) * (1.0f / 128.0f), (bytes[2 * i + 1] - 127.5f) * (1.0f / 128.0f)};
        }
        return;
    }
    for (size_t i = 0; i < samples; ++i) ConvertOne(format, bytes + i * step, out + i);
}

size_t IqConverter::MaxSamples(size_t size) const {
    // Kept bytes count too: with s16, 3 kept and 6 new bytes make 9 / 4 = 2 samples.
    return (static_cast<size_t>(partialBytes) + size) / static_cast<size_t>(IqSampleBytes(format));
}

size_t IqConverter::Push(const uint8_t *bytes, size_t size, std::complex<float> *out) {
    const size_t step = static_cast<size_t>(IqSampleBytes(format));
    size_t written = 0;
    // Finish the split sample first, so that the rest of the chunk starts on a sample boundary.
    // With s16, 3 kept and 6 new bytes: 1 byte completes a sample, 4 make another, 1 is kept, and
    // 2 is returned.
    if (partialBytes > 0) {
        const size_t need = step - static_cast<size_t>(partialBytes);
        const size_t take = size < need ? size : need;
        std::memcpy(partial + partialBytes, bytes, take);
        partialBytes += static_cast<int>(take);
        bytes += take;
        size -= take;
        // The chunk was too small to finish the sample; all of it now sits in partial.
        if (static_cast<size_t>(partialBytes) < step) return 0;
        ConvertOne(format, partial, out);
        partialBytes = 0;
        written = 1;
    }
    const size_t whole = size / step;
    ConvertIq(format, bytes, whole, out + written);
    const size_t rest = size - whole * step;
    // rest is less than step, at most 7 bytes, so it fits partial, whose earlier content has been
    // used by now.
    std::memcpy(partial, bytes + whole * step, rest);
    partialBytes = static_cast<int>(rest);
    return written + whole;
}

// Starts afresh on each call, so after kTooShort the caller passes a longer run of bytes from the
// start of the file, not a continuation. After a refusal info may be partly filled.
WavStatus ParseWavHeader(const uint8_t *header, size_t size, uint64_t fileSize, WavInfo *info, std::string *reason) {
    *info = WavInfo{};
    reason->clear();
    if (size < 12) {
        // Four bytes are enough to rule out a WAV file; with fewer, the answer stays open as
        // kTooShort.
        if (size >= 4 && std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0) {
            return WavStatus::kNotWav;
        }
        *reason = "WAV header cut short: " + std::to_string(size) + " bytes";
        return WavStatus::kTooShort;
    }
    const bool rf64 = std::memcmp(header, "RF64", 4) == 0;
    if ((!rf64 && std::memcmp(header, "RIFF", 4) != 0) || std::memcmp(header + 8, "WAVE", 4) != 0) {
        return WavStatus::kNotWav;
    }
    bool haveFormat = false;
    uint64_t ds64DataBytes = 0;
    bool haveDs64 = false;
    size_t at = 12;
    while (true) {
        if (at + 8 > size) {
            *reason = haveFormat ? "WAV header has no data chunk in its first " + std::to_string(size) + " bytes"
                                 : "WAV header has no fmt chunk in its first " + std::to_string(size) + " bytes";
            return WavStatus::kTooShort;
        }
        const uint8_t *chunk = header + at;
        const uint32_t chunkSize = Le32(chunk + 4);
        const uint8_t *body = chunk + 8;
        const size_t bodyAt = at + 8;
        // Tested before the size checks below, because the samples need not lie within the header
        // bytes: the chunk's 8-byte head is enough.
        if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                *reason = "WAV data chunk comes before its fmt chunk";
                return WavStatus::kRefused;
            }
            info->dataOffset = bodyAt;
            const uint64_t sampleBytes = static_cast<uint64_t>(IqSampleBytes(info->format));
            // The comparison keeps the unsigned subtraction from wrapping when the file ends at or
            // before the samples.
            const uint64_t available = fileSize == kUnknownSize ? kUnknownSize
                                       : fileSize > bodyAt      ? fileSize - bodyAt
                                                                : 0;
            uint64_t declared = chunkSize;
            // RF64 writes 0xFFFFFFFF in the 32-bit field and the real length in ds64, which must
            // therefore have come earlier.
            if (rf64 && chunkSize == 0xFFFFFFFFu && haveDs64) declared = ds64DataBytes;
            uint64_t bytes = declared;
            // A length of 0xFFFFFFFF means unknown unless a ds64 chunk supplied it, where it is a
            // genuine byte count. With an unknown file size, available is kUnknownSize and passes
            // straight through.
            if (declared == 0 || (declared == 0xFFFFFFFFu && !(rf64 && haveDs64))) {
                bytes = available;
                info->note = "WAV data length " + std::string(declared == 0 ? "0" : "0xFFFFFFFF") +
                             " (a recording not closed properly): samples read to the end of the file";
            } else if (available != kUnknownSize && declared > available) {
                bytes = available;
                info->note = "WAV data length " + std::to_string(declared) + " bytes, but the file holds " +
                             std::to_string(available) + " after the header: read to the end of the file";
            }
            // kUnknownSize is a marker and must not be rounded. A known length is: 1003 bytes of
            // s16 leave 1000, with 3 in truncatedBytes.
            if (bytes != kUnknownSize) {
                info->truncatedBytes = static_cast<uint32_t>(bytes % sampleBytes);
                bytes -= info->truncatedBytes;
            }
            info->dataBytes = bytes;
            return WavStatus::kOk;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 || std::memcmp(chunk, "ds64", 4) == 0) {
            const size_t need = std::memcmp(chunk, "fmt ", 4) == 0 ? 16 : 24;
            if (chunkSize < need) {
                *reason = "WAV " + ChunkName(chunk) + " chunk too small (" + std::to_string(chunkSize) + " bytes)";
                return WavStatus::kRefused;
            }
            // An fmt chunk of 26 bytes or more may be extensible, with its real tag at bytes 24
            // and 25, so those must be present before it is read.
            if (bodyAt + need > size || (chunk[0] == 'f' && chunkSize >= 26 && bodyAt + 26 > size)) {
                *reason = "WAV header cut short inside its fmt chunk";
                return WavStatus::kTooShort;
            }
            // Only "fmt " and "ds64" get here, so the first letter tells them apart.
            if (chunk[0] == 'd') {
                ds64DataBytes = Le64(body + 8);
                haveDs64 = true;
            } else {
                uint16_t tag = Le16(body);
                const uint16_t channels = Le16(body + 2);
                const uint32_t rate = Le32(body + 4);
                const uint16_t blockAlign = Le16(body + 12);
                const uint16_t bits = Le16(body + 14);
                // A shorter chunk keeps tag 0xFFFE and is refused below as format 65534.
                if (tag == 0xFFFE && chunkSize >= 26) tag = Le16(body + 24); // extensible: the subformat's tag
                if (channels != 2) {
                    *reason = "WAV file has " + std::to_string(channels) + " channel(s); IQ needs 2 (I and Q)";
                    return WavStatus::kRefused;
                }
                if (tag == 1 && bits == 8) {
                    info->format = IqFormat::kU8;
                } else if (tag == 1 && bits == 16) {
                    info->format = IqFormat::kS16;
                } else if (tag == 3 && bits == 32) {
                    info->format = IqFormat::kF32;
                } else {
                    *reason = "WAV samples are " + std::to_string(bits) + "-bit " +
                              (tag == 1   ? std::string("PCM")
                               : tag == 3 ? std::string("float")
                                          : "format " + std::to_string(tag)) +
                              "; IQ must be 8-bit or 16-bit PCM or 32-bit float";
                    return WavStatus::kRefused;
                }
                // Two channels of 16 bits must give 4 bytes per frame; otherwise the step through
                // the samples would not match the file's layout.
                if (blockAlign != 2 * bits / 8) {
                    *reason = "WAV fmt chunk says " + std::to_string(blockAlign) +
                              " bytes per sample frame for 2 channels of " + std::to_string(bits) + " bits";
                    return WavStatus::kRefused;
                }
                info->sampleRate = rate;
                if (rate != kIqSampleRate) {
                    *reason = "WAV sample rate is " + std::to_string(rate) + " Hz; the receiver needs 2048000 Hz";
                    return WavStatus::kRefused;
                }
                // Set only once every check has passed, so a data chunk is accepted only with a
                // usable format.
                haveFormat = true;
            }
        }
        // Any other chunk (LIST, fact, auxi ...) is skipped; bodies are padded to even length.
        const uint64_t next = static_cast<uint64_t>(bodyAt) + chunkSize + (chunkSize & 1u);
        // Checked before the buffer's end, since more bytes cannot help when the file itself stops
        // short. next is 64-bit, so a chunk size near 4 GiB does not wrap.
        if (fileSize != kUnknownSize && next > fileSize) {
            *reason = "WAV chunk '" + ChunkName(chunk) + "' runs past the end of the file, before any data chunk";
            return WavStatus::kRefused;
        }
        if (next > size) {
            *reason = "WAV header goes on past its first " + std::to_string(size) + " bytes";
            return WavStatus::kTooShort;
        }
        // next is at most size here, so the cast loses nothing, and it lies at least 8 bytes
        // further on, so the loop ends even with empty chunks.
        at = static_cast<size_t>(next);
    }
}

} // namespace radio
