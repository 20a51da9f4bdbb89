// The quick DAB presence test: every shared recording is found with its
// mode, from any 300 ms of it and through noise; noise, a tone, silence, DC
// and signals that are not DAB are not.
#include "radio/dab_presence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::complex<float>>;
constexpr double kPi = 3.14159265358979323846;

// kPresenceSamples of a u8 recording from the sample offset on; empty when
// the file is not there.
Samples ReadCu8(const std::string &path, size_t offset, size_t count = radio::kPresenceSamples) {
    Samples out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    std::vector<uint8_t> bytes(count * 2);
    std::fseek(f, static_cast<long>(offset * 2), SEEK_SET);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (size_t i = 0; i + 1 < got; i += 2) out.emplace_back((bytes[i] - 127.5f) / 128.0f, (bytes[i + 1] - 127.5f) / 128.0f);
    return out;
}

std::string Shared(const char *name) { return std::string(ENSCAN_SHARED_RADIO_DIR) + "/" + name; }

double MeanPower(const Samples &s) {
    double p = 0;
    for (const auto &x : s) p += std::norm(x);
    return p / static_cast<double>(s.size());
}

// Complex noise of the given power: each part a sum of four uniform values
// (near enough Gaussian here, and quick under Wine and the sanitizers).
void AddNoise(Samples *s, double power, uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto uniform = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f) - 0.5f;
    };
    // Four uniforms on [-0.5, 0.5) have a variance of 1/3 in all.
    const float scale = static_cast<float>(std::sqrt(power / 2 * 3));
    for (auto &x : *s) {
        const float re = uniform() + uniform() + uniform() + uniform();
        const float im = uniform() + uniform() + uniform() + uniform();
        x += std::complex<float>(re * scale, im * scale);
    }
}

TEST(DabPresence, EverySharedRecordingIsFoundWithItsMode) {
    const struct {
        const char *file;
        int mode;
    } cases[] = {
        {"basic.cu8", 1}, {"basic-realistic.cu8", 1}, {"announce.cu8", 2}, {"mode3.cu8", 3}, {"mode4.cu8", 4},
    };
    int found = 0;
    for (const auto &c : cases) {
        // From the start, and from places inside a frame.
        for (const size_t offset : {size_t{0}, size_t{100001}, size_t{2527777}, size_t{9000000}}) {
            const Samples s = ReadCu8(Shared(c.file), offset);
            if (s.size() < radio::kPresenceSamples) continue;
            ++found;
            const radio::PresenceResult r = radio::DetectDabPresence(s.data(), s.size());
            EXPECT_TRUE(r.present) << c.file << " at " << offset << ": depth " << r.nullDepth;
            EXPECT_EQ(r.mode, c.mode) << c.file << " at " << offset;
            EXPECT_LT(r.nullDepth, 0.2) << c.file << " at " << offset;
            EXPECT_EQ(r.samples, radio::kPresenceSamples);
        }
    }
    if (found == 0) GTEST_SKIP() << "no IQ recordings in " << ENSCAN_SHARED_RADIO_DIR;
}

TEST(DabPresence, FoundThroughNoise) {
    // 3 dB over the whole 2.048 MHz (about 4 dB in the signal's band): near the least a decoder can use.
    for (const char *file : {"basic.cu8", "mode3.cu8"}) {
        Samples s = ReadCu8(Shared(file), 777777);
        if (s.empty()) GTEST_SKIP() << "no " << file << " in " << ENSCAN_SHARED_RADIO_DIR;
        AddNoise(&s, MeanPower(s) / 2, 11);
        const radio::PresenceResult r = radio::DetectDabPresence(s.data(), s.size());
        EXPECT_TRUE(r.present) << file << ": depth " << r.nullDepth;
        EXPECT_EQ(r.mode, file[0] == 'b' ? 1 : 3);
    }
}

TEST(DabPresence, StreamedInPiecesDecidesAsInOneGo) {
    const Samples s = ReadCu8(Shared("announce.cu8"), 4321);
    if (s.empty()) GTEST_SKIP() << "no announce.cu8 in " << ENSCAN_SHARED_RADIO_DIR;
    const radio::PresenceResult whole = radio::DetectDabPresence(s.data(), s.size());
    radio::DabPresenceDetector detector;
    size_t at = 0;
    for (size_t piece = 1; at < s.size(); piece = piece * 3 % 65521 + 7) {
        const size_t n = std::min(piece, s.size() - at);
        detector.Push(s.data() + at, n);
        at += n;
        EXPECT_EQ(detector.Full(), at >= radio::kPresenceSamples);
    }
    // More than 300 ms: the rest is not looked at.
    detector.Push(s.data(), 1000);
    const radio::PresenceResult pieces = detector.Decide();
    EXPECT_EQ(pieces.present, whole.present);
    EXPECT_EQ(pieces.mode, whole.mode);
    EXPECT_NEAR(pieces.nullDepth, whole.nullDepth, 1e-9);
    EXPECT_EQ(pieces.samples, radio::kPresenceSamples);
    detector.Reset();
    EXPECT_FALSE(detector.Full());
    EXPECT_FALSE(detector.Decide().present);
}

// A DAB-like signal of our own: noise-like symbols with a null of the given
// length every `frame` samples.
Samples WithNulls(size_t frame, size_t null, uint32_t seed) {
    Samples s(radio::kPresenceSamples);
    AddNoise(&s, 1.0, seed);
    for (size_t i = 0; i < s.size(); ++i)
        if (i % frame < null) s[i] = {};
    return s;
}

TEST(DabPresence, SignalsThatAreNotDabAreAbsent) {
    std::vector<std::pair<std::string, Samples>> cases;
    Samples noise(radio::kPresenceSamples);
    AddNoise(&noise, 0.05, 1);
    cases.emplace_back("noise", noise);
    Samples tone(radio::kPresenceSamples);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::polar(0.3f, static_cast<float>(2 * kPi * 0.0123 * i));
    cases.emplace_back("a tone", tone);
    cases.emplace_back("zeros", Samples(radio::kPresenceSamples));
    // What a dongle sends with nothing on the input at all: 127 in every byte.
    cases.emplace_back("DC alone", Samples(radio::kPresenceSamples, {-0.5f / 128, -0.5f / 128}));
    // Bursts with gaps, but at a period no mode has (a TDMA-like signal every 4.615 ms).
    cases.emplace_back("bursts every 4.615 ms", WithNulls(9452, 1200, 2));
    // Gaps at 50 ms: close to mode IV's 48 ms, but they drift through its frame.
    cases.emplace_back("gaps every 50 ms", WithNulls(102400, 1328, 3));
    // A tone switched on and off, as a keyed carrier.
    Samples keyed = tone;
    for (size_t i = 0; i < keyed.size(); ++i)
        if ((i / 3001) % 2) keyed[i] = {};
    cases.emplace_back("a keyed carrier", keyed);
    // A signal that goes away once: one gap is no frame structure.
    Samples once = noise;
    std::fill(once.begin() + 300000, once.begin() + 303000, std::complex<float>{});
    cases.emplace_back("one gap", once);
    for (const auto &[name, s] : cases) {
        const radio::PresenceResult r = radio::DetectDabPresence(s.data(), s.size());
        EXPECT_FALSE(r.present) << name << ": mode " << r.mode << " depth " << r.nullDepth;
        EXPECT_EQ(r.mode, 0) << name;
    }
}

TEST(DabPresence, NullStructureOfEachModeIsRecognised) {
    // The frame structure alone, in each mode, with noise in the nulls; and
    // with the receiver's clock 200 ppm fast or slow (frames 0.02 % longer or
    // shorter), where the nulls drift against the fold.
    const struct {
        int mode;
        size_t frame, null;
    } cases[] = {{1, 196608, 2656}, {2, 49152, 664}, {3, 49152, 345}, {4, 98304, 1328},
                 {1, 196647, 2656}, {2, 49162, 664}, {3, 49162, 345}, {4, 98324, 1328},
                 {1, 196569, 2656}, {2, 49142, 664}, {3, 49142, 345}, {4, 98284, 1328}};
    for (const auto &c : cases) {
        Samples s = WithNulls(c.frame, c.null, 7 + static_cast<uint32_t>(c.mode));
        AddNoise(&s, 0.1, 20 + static_cast<uint32_t>(c.mode));
        const radio::PresenceResult r = radio::DetectDabPresence(s.data(), s.size());
        EXPECT_TRUE(r.present) << "mode " << c.mode << ", frame " << c.frame << ": depth " << r.nullDepth;
        EXPECT_EQ(r.mode, c.mode) << "frame " << c.frame;
    }
}

TEST(DabPresence, TooFewSamplesForTwoFramesAreAbsent) {
    // 90 ms: not two frames of mode I. Two of mode II are there, but this is mode I.
    const Samples s = WithNulls(196608, 2656, 5);
    const radio::PresenceResult r = radio::DetectDabPresence(s.data(), 184320);
    EXPECT_FALSE(r.present) << r.mode << " " << r.nullDepth;
    EXPECT_EQ(r.samples, 184320u);
    EXPECT_FALSE(radio::DetectDabPresence(s.data(), 0).present);
    EXPECT_FALSE(radio::DetectDabPresence(s.data(), 31).present);
}

} // namespace
