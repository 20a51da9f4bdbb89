// IQ sample formats: the value each format gives, chunked conversion with
// samples cut between chunks, formats from names and suffixes, and WAV
// headers built here (good, refused, lying lengths, other chunks).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "radio/iq_format.h"

namespace {

using radio::IqFormat;
using Bytes = std::vector<uint8_t>;

TEST(IqFormat, ConvertsEachFormat) {
    struct Case {
        IqFormat format;
        Bytes bytes; // one complex sample
        float i, q;
    };
    const float inf = std::numeric_limits<float>::infinity();
    auto f32 = [](float a, float b) {
        Bytes out(8);
        std::memcpy(out.data(), &a, 4); // the test hosts are little-endian, as the format is
        std::memcpy(out.data() + 4, &b, 4);
        return out;
    };
    // The last row fixes the rule for floats that are not finite: NaN and infinity both come out
    // as 0, so they cannot spread through later sums.
    const Case cases[] = {
        {IqFormat::kU8, {0, 255}, -127.5f / 128, 127.5f / 128},
        {IqFormat::kU8, {127, 128}, -0.5f / 128, 0.5f / 128},
        {IqFormat::kS8, {0x80, 0x7F}, -1.0f, 127.0f / 128},
        {IqFormat::kS8, {0xFF, 0x01}, -1.0f / 128, 1.0f / 128},
        {IqFormat::kS16, {0x00, 0x80, 0xFF, 0x7F}, -1.0f, 32767.0f / 32768},
        {IqFormat::kS16, {0x01, 0x00, 0xFF, 0xFF}, 1.0f / 32768, -1.0f / 32768}, // little-endian
        {IqFormat::kF32, f32(0.25f, -3.5f), 0.25f, -3.5f},
        {IqFormat::kF32, f32(std::nanf(""), inf), 0.0f, 0.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(radio::IqFormatName(c.format));
        // This stops the test before ConvertIq is told to read one whole sample from a row whose
        // byte count does not match the format.
        ASSERT_EQ(c.bytes.size(), static_cast<size_t>(radio::IqSampleBytes(c.format)));
        std::complex<float> out[1];
        radio::ConvertIq(c.format, c.bytes.data(), 1, out);
        // Exact comparison is sound here: the expected values are small integers or halves divided
        // by a power of two, or plain binary fractions, and a float holds them without rounding.
        EXPECT_EQ(out[0].real(), c.i);
        EXPECT_EQ(out[0].imag(), c.q);
    }
}

// The converter cut at every possible place gives what one call on the
// whole buffer gives, and keeps a sample cut short at the end apart.
TEST(IqFormat, ConverterKeepsSamplesCutBetweenChunks) {
    Bytes bytes(203); // not a whole number of samples in any format but u8/s8 ... nor those
    // Since 37 is odd, i * 37 + 11 does not repeat modulo 256 within 203 bytes. Every byte is
    // therefore different, and a lost, doubled or swapped byte changes a value.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (IqFormat format : {IqFormat::kU8, IqFormat::kS8, IqFormat::kS16, IqFormat::kF32}) {
        SCOPED_TRACE(radio::IqFormatName(format));
        const size_t step = static_cast<size_t>(radio::IqSampleBytes(format));
        // Rounding down drops the cut sample: 203 bytes give 101 samples at 2 bytes each, 50 at 4
        // and 25 at 8.
        const size_t whole = bytes.size() / step;
        std::vector<std::complex<float>> expected(whole);
        radio::ConvertIq(format, bytes.data(), whole, expected.data());
        // One-byte chunks spread a float sample over eight pushes, while 3 and 7 shift the cut
        // from chunk to chunk. 64 is a multiple of every sample size, so its cut falls between
        // samples until the last 11 bytes, and the full size is a single push.
        for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, size_t{64}, bytes.size()}) {
            // A fresh converter for each chunk size keeps the bytes left pending by one run out of
            // the next.
            radio::IqConverter converter(format);
            std::vector<std::complex<float>> got;
            for (size_t at = 0; at < bytes.size(); at += chunk) {
                const size_t n = std::min(chunk, bytes.size() - at);
                // MaxSamples is an upper bound asked for before Push writes. A chunk may complete
                // fewer samples than that, so just the first `written` entries are kept.
                std::vector<std::complex<float>> out(converter.MaxSamples(n));
                const size_t written = converter.Push(bytes.data() + at, n, out.data());
                ASSERT_LE(written, out.size());
                got.insert(got.end(), out.begin(), out.begin() + static_cast<long>(written));
            }
            // The counts must agree before the loop below indexes both vectors up to `whole`.
            ASSERT_EQ(got.size(), whole) << "chunks of " << chunk;
            for (size_t i = 0; i < whole; ++i) {
                // NaN never arises from these bytes; compare exactly.
                ASSERT_EQ(got[i], expected[i]) << "chunks of " << chunk << ", sample " << i;
            }
            // The tail stays in the converter and is not turned into a sample: 203 bytes leave 1
            // pending at 2 bytes a sample, and 3 at 4 or 8 bytes.
            EXPECT_EQ(static_cast<size_t>(converter.PendingBytes()), bytes.size() % step);
        }
    }
}

TEST(IqFormat, FormatFromNameAndSuffix) {
    struct Case {
        const char *text;
        bool isName; // an option value, or else a path
        bool known;
        IqFormat format;
    };
    // Names and suffixes match in either case, but a name must match as a whole, so "u8 " with its
    // space is unknown. A suffix counts only as the last extension of the last path component:
    // "cu8" has no dot, "dir.cu8/file" has it in a directory, and "b.cu8.gz" ends in something
    // else.
    const Case cases[] = {
        {"u8", true, true, IqFormat::kU8},
        {"S8", true, true, IqFormat::kS8},
        {"s16", true, true, IqFormat::kS16},
        {"F32", true, true, IqFormat::kF32},
        {"f64", true, false, IqFormat::kU8},
        {"", true, false, IqFormat::kU8},
        {"u8 ", true, false, IqFormat::kU8},
        {"rec/basic.cu8", false, true, IqFormat::kU8},
        {"x.U8", false, true, IqFormat::kU8},
        {"capture.IQ", false, true, IqFormat::kU8},
        {"a.cs8", false, true, IqFormat::kS8},
        {"C:\\rec\\b.CS16", false, true, IqFormat::kS16},
        {"b.cf32", false, true, IqFormat::kF32},
        {"/tmp/b.cfile", false, true, IqFormat::kF32},
        {"b.wav", false, false, IqFormat::kU8},
        {"cu8", false, false, IqFormat::kU8},
        {"dir.cu8/file", false, false, IqFormat::kU8},
        {"b.cu8.gz", false, false, IqFormat::kU8},
    };
    for (const Case &c : cases) {
        IqFormat format = IqFormat::kU8;
        const bool known =
            c.isName ? radio::IqFormatFromName(c.text, &format) : radio::IqFormatFromSuffix(c.text, &format);
        EXPECT_EQ(known, c.known) << c.text;
        // The format column of an unknown row is a filler; what the output holds after a failed
        // lookup is not checked.
        if (c.known) {
            EXPECT_EQ(format, c.format) << c.text;
        }
    }
    EXPECT_TRUE(radio::IsWavPath("SDR/rec.WAV"));
    EXPECT_TRUE(radio::IsWavPath("a.wav"));
    EXPECT_FALSE(radio::IsWavPath("a.wav.cu8"));
    EXPECT_FALSE(radio::IsWavPath("wav"));
}

// ---- WAV ----

struct Chunk {
    // Written as it stands, so it must be exactly four characters, which is why "fmt " carries a
    // trailing space.
    std::string id;
    // Left out for the id "data", where Wav makes the samples itself.
    Bytes body;
};

// Appends the low 16 bits of v, low byte first, and drops anything above them: 0xFFFE becomes FE
// FF.
void Put16(Bytes &b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so 400 (0x190) becomes 90 01 00 00.
void Put32(Bytes &b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Builds the body of a fmt chunk: 16 bytes in the plain form, 40 in the extensible one. The
// extensible form puts 0xFFFE where the tag normally stands and moves the real tag into the
// subformat, so a parser has to look there to tell PCM (1) from float (3).
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false) {
    Bytes b;
    Put16(b, extensible ? 0xFFFE : tag);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    // The block align, the bytes of one I/Q pair: 2 channels of 16 bits give 4.
    Put16(b, static_cast<uint16_t>(channels * bits / 8));
    Put16(b, bits);
    if (extensible) {
        // The size of the extension that follows: 2 bytes of valid bits, 4 of channel mask and 16
        // of GUID make 22.
        Put16(b, 22);
        Put16(b, bits);
        Put32(b, 3);   // channel mask
        Put16(b, tag); // the subformat GUID starts with the format tag
        const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        b.insert(b.end(), rest, rest + 14);
    }
    return b;
}

// A WAV file: the chunks in order; the data chunk (id "data") gets
// dataLength in its header and dataBytes bytes of samples after it.
Bytes Wav(const std::vector<Chunk> &chunks, uint32_t dataLength, size_t dataBytes, const char *magic = "RIFF") {
    // Takes four characters and leaves out the terminator, so magic must be at least that long.
    Bytes b(magic, magic + 4);
    Put32(b, 0); // the RIFF length: never trusted, so left 0
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    for (const Chunk &c : chunks) {
        b.insert(b.end(), c.id.begin(), c.id.end());
        if (c.id == "data") {
            // The stated length and the bytes really appended are independent, which lets a case
            // build a header that lies. No pad byte follows the samples, so 43 of them end the
            // file at 44 + 43 = 87 bytes.
            Put32(b, dataLength);
            for (size_t i = 0; i < dataBytes; ++i) b.push_back(static_cast<uint8_t>(i));
        } else {
            Put32(b, static_cast<uint32_t>(c.body.size()));
            b.insert(b.end(), c.body.begin(), c.body.end());
            // Chunks start at even offsets, and the pad byte is not counted in the length: a
            // 13-byte LIST states 13 but takes 8 + 13 + 1 = 22 bytes.
            if (c.body.size() % 2) b.push_back(0);
        }
    }
    return b;
}

TEST(WavHeader, ReadsTheFormatAndFindsTheSamples) {
    const uint32_t r = radio::kIqSampleRate;
    struct Case {
        const char *what;
        Bytes file;
        IqFormat format;
        // The offset is 12 bytes of RIFF header, 8 + 16 for the fmt chunk and 8 for the data
        // header, hence 44, or 68 with the 40-byte extensible fmt. dataBytes counts whole samples.
        uint64_t dataOffset, dataBytes;
        // Bytes after the last whole sample: 43 bytes at 4 per sample give 40 usable and 3
        // truncated.
        uint32_t truncated;
        // True where the stated length could not be taken as it is (too large, 0 or 0xFFFFFFFF)
        // and the file size was used instead. An odd byte count or a length shorter than the file
        // gives no note.
        bool note;
    };
    const Chunk data{"data", {}};
    const Chunk list{"LIST", Bytes(13, 'x')}; // odd: padded
    const Chunk auxi{"auxi", Bytes(164, 0)};
    const Case cases[] = {
        {"8-bit PCM", Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 400, 400), IqFormat::kU8, 44, 400, 0, false},
        {"16-bit PCM", Wav({{"fmt ", Fmt(1, 2, r, 16)}, data}, 400, 400), IqFormat::kS16, 44, 400, 0, false},
        {"32-bit float", Wav({{"fmt ", Fmt(3, 2, r, 32)}, data}, 400, 400), IqFormat::kF32, 44, 400, 0, false},
        {"extensible 16-bit PCM", Wav({{"fmt ", Fmt(1, 2, r, 16, true)}, data}, 40, 40), IqFormat::kS16, 68, 40, 0,
         false},
        {"extensible float", Wav({{"fmt ", Fmt(3, 2, r, 32, true)}, data}, 40, 40), IqFormat::kF32, 68, 40, 0, false},
        {"other chunks skipped, odd one padded", Wav({list, {"fmt ", Fmt(1, 2, r, 16)}, auxi, data}, 40, 40),
         IqFormat::kS16, 44 + 22 + 172, 40, 0, false},
        {"odd byte count", Wav({{"fmt ", Fmt(1, 2, r, 16)}, data}, 43, 43), IqFormat::kS16, 44, 40, 3, false},
        {"length larger than the file", Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 1000000, 400), IqFormat::kU8, 44, 400, 0,
         true},
        {"length 0 (streaming)", Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 0, 401), IqFormat::kU8, 44, 400, 1, true},
        {"length 0xFFFFFFFF (streaming)", Wav({{"fmt ", Fmt(3, 2, r, 32)}, data}, 0xFFFFFFFFu, 84), IqFormat::kF32, 44,
         80, 4, true},
        {"shorter than the file (trailing chunk)", Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 100, 400), IqFormat::kU8, 44,
         100, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        radio::WavInfo info;
        std::string reason;
        ASSERT_EQ(radio::ParseWavHeader(c.file.data(), c.file.size(), c.file.size(), &info, &reason),
                  radio::WavStatus::kOk)
            << reason;
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.sampleRate, r);
        EXPECT_EQ(info.dataOffset, c.dataOffset);
        EXPECT_EQ(info.dataBytes, c.dataBytes);
        EXPECT_EQ(info.truncatedBytes, c.truncated);
        EXPECT_EQ(!info.note.empty(), c.note) << info.note;
        EXPECT_EQ(info.note.find('\n'), std::string::npos);
        // Only the header given, the file size told apart: the same answer.
        radio::WavInfo headerOnly;
        // The buffer now ends where the samples begin, so the data length has to come from the
        // file size argument and not from the number of bytes at hand.
        ASSERT_EQ(radio::ParseWavHeader(c.file.data(), static_cast<size_t>(c.dataOffset), c.file.size(), &headerOnly,
                                        &reason),
                  radio::WavStatus::kOk);
        EXPECT_EQ(headerOnly.dataBytes, c.dataBytes);
    }
}

TEST(WavHeader, UnknownFileSizeTrustsALengthThatIsSet) {
    // The file stops right after the data header. With no file size to check against, the stated
    // 1000 bytes are believed.
    const Bytes file = Wav({{"fmt ", Fmt(1, 2, radio::kIqSampleRate, 8)}, {"data", {}}}, 1000, 0);
    radio::WavInfo info;
    std::string reason;
    ASSERT_EQ(radio::ParseWavHeader(file.data(), file.size(), radio::kUnknownSize, &info, &reason),
              radio::WavStatus::kOk);
    EXPECT_EQ(info.dataBytes, 1000u);
    // A length of 0 with no file size leaves nothing to go by, so the result is kUnknownSize
    // together with a note.
    const Bytes streaming = Wav({{"fmt ", Fmt(1, 2, radio::kIqSampleRate, 8)}, {"data", {}}}, 0, 0);
    ASSERT_EQ(radio::ParseWavHeader(streaming.data(), streaming.size(), radio::kUnknownSize, &info, &reason),
              radio::WavStatus::kOk);
    EXPECT_EQ(info.dataBytes, radio::kUnknownSize);
    EXPECT_FALSE(info.note.empty());
}

// Three outcomes are kept apart: kNotWav for data that is not RIFF/WAVE, kRefused for a WAV whose
// format or layout is unusable, and kTooShort where the bytes end before the samples are found.
TEST(WavHeader, RefusesWhatItCannotUse) {
    const uint32_t r = radio::kIqSampleRate;
    const Chunk data{"data", {}};
    struct Case {
        const char *what;
        Bytes file;
        radio::WavStatus status;
        const char *reasonHas; // a word the one-line reason must hold
    };
    Bytes badAlign = Fmt(1, 2, r, 16);
    // Byte 12 is the low byte of the block align, after the tag (2), channels (2), rate (4) and
    // byte rate (4). It changes from 4 to 2, which contradicts two 16-bit channels.
    badAlign[12] = 2;
    Bytes notWave = Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 4, 4);
    // The form type sits at offset 8, after the magic and the RIFF length.
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    const Bytes whole = Wav({{"fmt ", Fmt(1, 2, r, 8)}, data}, 4, 4);
    // `whole` is 48 bytes long. Cut at 30, it ends 10 bytes into the fmt body that starts at 20;
    // cut at 40, it has the data chunk's id but not its length. In the row that ends with LIST
    // that chunk is complete, yet no data chunk follows, so it too is kTooShort.
    const Case cases[] = {
        {"sample rate 2.4 MS/s", Wav({{"fmt ", Fmt(1, 2, 2400000, 8)}, data}, 4, 4), radio::WavStatus::kRefused,
         "2400000"},
        {"sample rate 48 kHz", Wav({{"fmt ", Fmt(1, 2, 48000, 16)}, data}, 4, 4), radio::WavStatus::kRefused, "48000"},
        {"one channel", Wav({{"fmt ", Fmt(1, 1, r, 16)}, data}, 4, 4), radio::WavStatus::kRefused, "1 channel"},
        {"four channels", Wav({{"fmt ", Fmt(1, 4, r, 16)}, data}, 4, 4), radio::WavStatus::kRefused, "4 channel"},
        {"24-bit PCM", Wav({{"fmt ", Fmt(1, 2, r, 24)}, data}, 6, 6), radio::WavStatus::kRefused, "24-bit"},
        {"64-bit float", Wav({{"fmt ", Fmt(3, 2, r, 64)}, data}, 16, 16), radio::WavStatus::kRefused, "64-bit"},
        {"A-law", Wav({{"fmt ", Fmt(6, 2, r, 8)}, data}, 4, 4), radio::WavStatus::kRefused, "format 6"},
        {"extensible 24-bit", Wav({{"fmt ", Fmt(1, 2, r, 24, true)}, data}, 6, 6), radio::WavStatus::kRefused,
         "24-bit"},
        {"block align wrong", Wav({{"fmt ", badAlign}, data}, 4, 4), radio::WavStatus::kRefused, "bytes per"},
        {"fmt chunk too small", Wav({{"fmt ", Bytes(10, 0)}, data}, 4, 4), radio::WavStatus::kRefused, "small"},
        {"data before fmt", Wav({data}, 4, 4), radio::WavStatus::kRefused, "before"},
        {"chunk past the end", Wav({{"fmt ", Fmt(1, 2, r, 8)}, {"LIST", Bytes(4, 0)}}, 0, 0),
         radio::WavStatus::kTooShort, ""},
        {"not RIFF", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, radio::WavStatus::kNotWav, ""},
        {"RIFF but not WAVE", notWave, radio::WavStatus::kNotWav, ""},
        {"raw u8 samples", Bytes(100, 0x80), radio::WavStatus::kNotWav, ""},
        {"empty", Bytes{}, radio::WavStatus::kTooShort, "cut short"},
        {"cut inside fmt", Bytes(whole.begin(), whole.begin() + 30), radio::WavStatus::kTooShort, "cut short"},
        {"cut before data", Bytes(whole.begin(), whole.begin() + 40), radio::WavStatus::kTooShort, "data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        radio::WavInfo info;
        std::string reason;
        // The file size is passed as unknown, so running out of bytes can mean that more will
        // come.
        EXPECT_EQ(radio::ParseWavHeader(c.file.data(), c.file.size(), radio::kUnknownSize, &info, &reason), c.status);
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        // A file that is not WAV at all may come back without a reason; the other outcomes must
        // give one.
        if (c.status != radio::WavStatus::kNotWav) {
            EXPECT_FALSE(reason.empty());
        }
    }
}

// A chunk whose length runs past a known file end is refused, not waited for.
TEST(WavHeader, ChunkPastTheFileEndIsRefused) {
    // 12 bytes of RIFF header and 24 of fmt chunk put the LIST id at 36, its length at 40 and its
    // body at 44, in a file of 48 bytes.
    Bytes file = Wav({{"fmt ", Fmt(1, 2, radio::kIqSampleRate, 8)}, {"LIST", Bytes(4, 0)}}, 0, 0);
    file[40] = 0xFF; // the LIST length's low byte: 255 bytes that are not there
    radio::WavInfo info;
    std::string reason;
    // Passing the real size is what makes this final: 44 + 255 = 299 lies beyond 48, and no
    // further bytes can arrive.
    EXPECT_EQ(radio::ParseWavHeader(file.data(), file.size(), file.size(), &info, &reason), radio::WavStatus::kRefused);
    EXPECT_NE(reason.find("LIST"), std::string::npos) << reason;
}

// In RF64 the 32-bit data length is set to 0xFFFFFFFF and the true one stands in the ds64 chunk.
// That chunk says 80 while 100 bytes follow, so a parser that fell back to the file size would
// give 100 and fail here.
TEST(WavHeader, Rf64TakesTheLengthFromDs64) {
    Bytes ds64;
    Put32(ds64, 0); // RIFF size, 64 bits
    Put32(ds64, 0);
    Put32(ds64, 80); // data size, 64 bits
    Put32(ds64, 0);
    Put32(ds64, 0); // sample count
    Put32(ds64, 0);
    Put32(ds64, 0); // table length
    const Bytes file =
        Wav({{"ds64", ds64}, {"fmt ", Fmt(1, 2, radio::kIqSampleRate, 16)}, {"data", {}}}, 0xFFFFFFFFu, 100, "RF64");
    radio::WavInfo info;
    std::string reason;
    ASSERT_EQ(radio::ParseWavHeader(file.data(), file.size(), file.size(), &info, &reason), radio::WavStatus::kOk)
        << reason;
    EXPECT_EQ(info.dataBytes, 80u);
    // Unlike the streaming case with the same 0xFFFFFFFF, the length is properly stated, so there
    // is nothing to note.
    EXPECT_TRUE(info.note.empty()) << info.note;
}

} // namespace
