// The test signal generator (tests/support/iq_signal.h) where a fault would
// hide in every test that uses it: the PRS and interleaver against the
// notes' check values, the modulator against a recording of a real
// modulator and through an ideal demodulator to the FIC decoder, the SNR it
// sets as measured in band, and the sign and size of its clock offset; and
// its realistic channel through the receiver in every mode.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "radio/fic_decoder.h"
#include "radio/iq_format.h"
#include "radio/receiver.h"
#include "support/iq_signal.h"

namespace {

using iq_signal::DabMode;
using iq_signal::Signal;

std::vector<uint8_t> MadeFibs(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> fibs(count * 32);
    for (size_t f = 0; f < count; ++f) {
        uint8_t *fib = &fibs[f * 32];
        for (int i = 0; i < 30; ++i) fib[i] = static_cast<uint8_t>(rng());
        const uint16_t crc = radio::FibCrc(fib);
        fib[30] = static_cast<uint8_t>(crc >> 8);
        fib[31] = static_cast<uint8_t>(crc);
    }
    return fibs;
}

TEST(IqSignalModel, PrsAndInterleaverMatchTheCheckValues) {
    struct Case {
        int mode;
        std::vector<std::pair<int, int>> q; // carrier k : quarter turns
        int sum, count[4];
        std::vector<int> firstCarriers;
        int lastCarrier;
    };
    const Case cases[] = {
        {1,
         {{-768, 1}, {-767, 3}, {-766, 1}, {-765, 1}, {-737, 2}, {-736, 2}, {-1, 0}, {1, 3}, {2, 1}, {3, 3}, {4, 3},
          {32, 0}, {33, 1}, {768, 1}},
         2352, {364, 404, 356, 412}, {-513, -14, 329, 692, -733, 13, 680, 273, -36, 43}, 197},
        {2,
         {{-192, 2}, {-191, 0}, {-190, 2}, {-189, 2}, {-161, 3}, {-160, 3}, {-1, 2}, {1, 0}, {2, 0}, {3, 0}, {4, 2},
          {32, 3}, {33, 2}, {192, 3}},
         576, {96, 80, 128, 80}, {-129, -14, -55, -76, 163, 141, -88, 7, -111, -85}, -187},
        {3,
         {{-96, 2}, {-95, 0}, {-94, 2}, {-93, 2}, {-65, 3}, {-64, 3}, {-1, 3}, {1, 2}, {2, 3}, {3, 0}, {4, 3},
          {32, 0}, {33, 2}, {96, 2}},
         272, {56, 36, 64, 36}, {-65, -14, 52, -29, -58, 77, 40, 71, -38, 81}, 5},
        {4,
         {{-384, 0}, {-383, 2}, {-382, 0}, {-381, 0}, {-353, 1}, {-352, 1}, {-1, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 0},
          {32, 1}, {33, 1}, {384, 0}},
         1072, {232, 176, 184, 176}, {-257, -14, 73, 180, 198, -243, 168, 218, 17, 299}, -59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const DabMode &m = iq_signal::ModeParameters(c.mode);
        for (const auto &[k, q] : c.q) EXPECT_EQ(iq_signal::PrsQuarterTurns(m, k), q) << "k " << k;
        int sum = 0, count[4] = {};
        for (int k = -m.carriers / 2; k <= m.carriers / 2; ++k) {
            if (k == 0) continue;
            const int q = iq_signal::PrsQuarterTurns(m, k);
            sum += q;
            ++count[q];
        }
        EXPECT_EQ(sum, c.sum);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(count[q], c.count[q]) << "q " << q;
        const std::vector<int> carrier = iq_signal::CarrierOfValue(m);
        ASSERT_EQ(carrier.size(), static_cast<size_t>(m.carriers));
        EXPECT_EQ(std::vector<int>(carrier.begin(), carrier.begin() + 10), c.firstCarriers);
        EXPECT_EQ(carrier.back(), c.lastCarrier);
        EXPECT_EQ(m.nullSamples + m.symbols * m.SymbolSamples(), m.frameSamples);
        EXPECT_EQ(m.ficSymbols * 2 * m.carriers, m.cifsPerFrame * m.ficBlockBits);
    }
}

// Through the ideal receiver of iq_signal.h to the FIC decoder.
std::vector<uint8_t> DemodulateFic(const DabMode &m, const Signal &x, size_t frameStart, int early) {
    const std::vector<int8_t> bits = iq_signal::FicSoftBits(m, x, frameStart, early);
    std::vector<uint8_t> fibs;
    radio::FicDecoder decoder;
    for (int c = 0; c < m.cifsPerFrame; ++c) {
        uint8_t out[128];
        const int n =
            radio::DecodeFicBlock(decoder, &bits[static_cast<size_t>(c * m.ficBlockBits)], m.ficBlockBits, out);
        fibs.insert(fibs.end(), out, out + 32 * n);
    }
    return fibs;
}

Signal FromU8(const std::vector<uint8_t> &bytes) {
    Signal x(bytes.size() / 2);
    radio::ConvertIq(radio::IqFormat::kU8, bytes.data(), x.size(), x.data());
    return x;
}

TEST(IqSignalModulator, RoundTripsThroughAnIdealReceiverInEveryMode) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const DabMode &m = iq_signal::ModeParameters(mode);
        const std::vector<uint8_t> fibs = MadeFibs(static_cast<size_t>(2 * m.FibsPerFrame()), 30u + mode);
        const Signal clean = iq_signal::Modulate(mode, fibs.data(), fibs.size() / 32, 1);
        ASSERT_EQ(clean.size(), static_cast<size_t>(2 * m.frameSamples));
        // The null holds nothing; a guard repeats the end of its symbol.
        for (int i = 0; i < m.nullSamples; ++i)
            ASSERT_EQ(std::abs(clean[static_cast<size_t>(m.frameSamples + i)]), 0.0f);
        const size_t sym5 = static_cast<size_t>(m.UsefulStart(5));
        for (int i = 1; i <= m.guardSamples; ++i) {
            ASSERT_NEAR(
                std::abs(clean[sym5 - static_cast<size_t>(i)] - clean[sym5 + static_cast<size_t>(m.fftSize - i)]), 0.0,
                1e-5);
        }
        // Noise at 8 dB in band and an 8-bit dongle's quantisation on top.
        iq_signal::Impairments imp;
        imp.snrDb = 8;
        imp.seed = 7u + mode;
        const Signal received = FromU8(iq_signal::QuantiseU8(iq_signal::Impair(clean, imp)));
        for (int frame = 0; frame < 2; ++frame) {
            const size_t start = static_cast<size_t>(frame * m.frameSamples);
            const std::vector<uint8_t> expected(fibs.begin() + frame * m.FibsPerFrame() * 32,
                                                fibs.begin() + (frame + 1) * m.FibsPerFrame() * 32);
            EXPECT_EQ(DemodulateFic(m, clean, start, 0), expected) << "clean, frame " << frame;
            EXPECT_EQ(DemodulateFic(m, received, start, m.guardSamples / 4), expected) << "8 dB, frame " << frame;
        }
    }
}

// Against an independent modulator: basic.cu8 begins about 22 samples into
// the null of a frame that carries the first 12 FIBs of basic.fic. The PRS
// and FIC symbols (not the MSC, random here) must match closely.
TEST(IqSignalModulator, MatchesTheBasicRecording) {
    const std::string dir = ENSCAN_SHARED_RADIO_DIR;
    const DabMode &m = iq_signal::ModeParameters(1);
    const size_t frames = 2;
    std::ifstream ficFile(dir + "/basic.fic", std::ios::binary);
    std::vector<uint8_t> fibs(frames * 12 * 32);
    if (!ficFile.read(reinterpret_cast<char *>(fibs.data()), static_cast<std::streamsize>(fibs.size()))) {
        GTEST_SKIP() << "no basic.fic in " << dir;
    }
    std::ifstream iqFile(dir + "/basic.cu8", std::ios::binary);
    std::vector<uint8_t> bytes(2 * frames * static_cast<size_t>(m.frameSamples));
    if (!iqFile.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        GTEST_SKIP() << "no basic.cu8 in " << dir;
    }
    Signal recorded = FromU8(bytes);
    std::complex<double> mean(0, 0);
    for (const auto &s : recorded) mean += std::complex<double>(s);
    mean /= static_cast<double>(recorded.size());
    for (auto &s : recorded) s -= iq_signal::Sample(mean);
    const Signal made = iq_signal::Modulate(1, fibs.data(), fibs.size() / 32, 1);

    auto correlation = [&](size_t frame, int lag) {
        // PRS and FIC symbols with their guards; recorded[n] is made[n + lag].
        const size_t from = frame * static_cast<size_t>(m.frameSamples) + static_cast<size_t>(m.nullSamples);
        const size_t to = from + 4 * static_cast<size_t>(m.SymbolSamples());
        std::complex<double> cross(0, 0);
        double pa = 0, pb = 0;
        for (size_t i = from; i < to; ++i) {
            const std::complex<double> a(made[i]), b(recorded[i - static_cast<size_t>(lag)]);
            cross += a * std::conj(b);
            pa += std::norm(a);
            pb += std::norm(b);
        }
        return std::abs(cross) / std::sqrt(pa * pb);
    };
    int bestLag = 0;
    double best = 0;
    for (int lag = 0; lag <= 64; ++lag) {
        const double c = correlation(0, lag);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    std::cout << "basic.cu8: starts " << bestLag << " samples into the frame, correlation " << best << "\n";
    EXPECT_GT(best, 0.99);
    EXPECT_GT(correlation(1, bestLag), 0.99);
}

TEST(IqSignalImpairments, SnrIsTheInBandSnr) {
    const DabMode &m = iq_signal::ModeParameters(1);
    const std::vector<uint8_t> fibs = MadeFibs(12, 3);
    const Signal clean = iq_signal::Modulate(1, fibs.data(), 12, 2);
    const double signalPower = iq_signal::MeanPower(clean);
    EXPECT_NEAR(signalPower, 1.0 - static_cast<double>(m.nullSamples) / m.frameSamples, 0.01);
    for (double snr : {2.0, 6.0, 12.0}) {
        iq_signal::Impairments imp;
        imp.snrDb = snr;
        imp.seed = 11;
        const Signal noisy = iq_signal::Impair(clean, imp);
        Signal noise(noisy.size());
        for (size_t i = 0; i < noise.size(); ++i) noise[i] = noisy[i] - clean[i];
        const double measured = 10 * std::log10(signalPower / iq_signal::InBandPower(noise));
        EXPECT_NEAR(measured, snr, 0.2) << "SNR " << snr;
        // The whole band's noise is 2.048 / 1.536 times the in-band noise: white.
        EXPECT_NEAR(iq_signal::MeanPower(noise) / iq_signal::InBandPower(noise), 2048.0 / 1536.0, 0.02);
    }
    // The signal itself lies in band.
    EXPECT_NEAR(iq_signal::InBandPower(clean) / signalPower, 1.0, 0.01);
}

// A receiver clock fast by 200 ppm stretches the frame: the second PRS
// comes Tf * 200e-6 = 39.3 samples late, and the interpolated signal keeps
// its shape (a loose interpolator would show as a weak correlation).
TEST(IqSignalImpairments, ClockOffsetStretchesTheFrame) {
    const DabMode &m = iq_signal::ModeParameters(2); // short frames keep this cheap
    const std::vector<uint8_t> fibs = MadeFibs(6, 4);
    const Signal clean = iq_signal::Modulate(2, fibs.data(), 6, 3);
    for (double ppm : {200.0, -200.0}) {
        iq_signal::Impairments imp;
        imp.sroPpm = ppm;
        const Signal stretched = iq_signal::Impair(clean, imp);
        const double expectedShift = m.frameSamples * ppm * 1e-6;
        EXPECT_NEAR(static_cast<double>(stretched.size()) - static_cast<double>(clean.size()), 2 * expectedShift, 1.0);
        const size_t prs = static_cast<size_t>(m.frameSamples + m.nullSamples);
        int bestLag = 0;
        double best = 0;
        for (int lag = -20; lag <= 20; ++lag) {
            std::complex<double> cross(0, 0);
            double pa = 0, pb = 0;
            for (size_t i = 0; i < static_cast<size_t>(m.SymbolSamples()); ++i) {
                const std::complex<double> a(clean[prs + i]);
                const std::complex<double> b(stretched[static_cast<size_t>(static_cast<long>(prs + i) + lag)]);
                cross += a * std::conj(b);
                pa += std::norm(a);
                pb += std::norm(b);
            }
            const double c = std::abs(cross) / std::sqrt(pa * pb);
            if (c > best) {
                best = c;
                bestLag = lag;
            }
        }
        EXPECT_EQ(bestLag, static_cast<int>(std::lround(expectedShift))) << ppm << " ppm";
        EXPECT_GT(best, 0.99) << ppm << " ppm";
    }
}

TEST(IqSignalImpairments, QuantisedLikeADongle) {
    const std::vector<uint8_t> fibs = MadeFibs(3, 5);
    const Signal clean = iq_signal::Modulate(2, fibs.data(), 3, 4);
    iq_signal::Impairments imp;
    imp.cfoHz = 7400;
    imp.dcI = 1.8 / 32;
    imp.dcQ = -1.2 / 32;
    imp.startSample = 1000;
    const Signal x = iq_signal::Impair(clean, imp);
    ASSERT_EQ(x.size(), clean.size() - 1000);
    const std::vector<uint8_t> u8 = iq_signal::QuantiseU8(x);
    double sum[2] = {}, square[2] = {};
    for (size_t i = 0; i < u8.size(); ++i) {
        sum[i % 2] += u8[i];
        square[i % 2] += (u8[i] - 127.5) * (u8[i] - 127.5);
    }
    const double n = static_cast<double>(u8.size() / 2);
    EXPECT_NEAR(sum[0] / n - 127.5, 1.8, 0.3);
    EXPECT_NEAR(sum[1] / n - 127.5, -1.2, 0.3);
    EXPECT_NEAR(std::sqrt(square[0] / n), 32, 1.5);
    EXPECT_NEAR(std::sqrt(square[1] / n), 32, 1.5);
}

struct Delivered {
    std::vector<uint8_t> good; // CRC-good FIBs in order
    size_t bad = 0;
};

void Collect(void *context, const radio::FibOut &fib) {
    auto *d = static_cast<Delivered *>(context);
    if (fib.crcOk) {
        d->good.insert(d->good.end(), fib.fib, fib.fib + 32);
    } else {
        ++d->bad;
    }
}

// The channel of basic-realistic.cu8, made here in every mode: the receiver
// gives every FIB of every frame after the one cut at the start, in order.
TEST(IqSignalThroughTheReceiver, RealisticChannelInEveryMode) {
    for (int mode = 1; mode <= 4; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const DabMode &m = iq_signal::ModeParameters(mode);
        const size_t frames = mode == 1 ? 4 : mode == 4 ? 4 : 6;
        const std::vector<uint8_t> fibs = MadeFibs(frames * static_cast<size_t>(m.FibsPerFrame()), 50u + mode);
        const Signal clean = iq_signal::Modulate(mode, fibs.data(), fibs.size() / 32, 9);
        iq_signal::Impairments imp;
        imp.snrDb = 12;
        imp.cfoHz = 7400;
        imp.sroPpm = 30;
        imp.echoes = {{16, -10}}; // 8 us
        imp.dcI = 1.8 / 32;
        imp.dcQ = -1.2 / 32;
        imp.iqGainDb = 0.6;
        imp.iqPhaseDeg = 2.5;
        imp.startSample = static_cast<size_t>(m.frameSamples) / 3; // inside frame 0, after its FIC
        imp.seed = 60u + mode;
        const Signal received = FromU8(iq_signal::QuantiseU8(iq_signal::Impair(clean, imp)));
        radio::Receiver receiver;
        Delivered got;
        receiver.SetSink(Collect, &got);
        for (size_t at = 0; at < received.size(); at += 4096) {
            receiver.Push(received.data() + at, std::min<size_t>(4096, received.size() - at));
        }
        // Frames 1 .. frames - 1 lie whole in the signal (the last one's end
        // may be cut by the clock offset's stretch, not its FIC).
        const std::vector<uint8_t> expected(fibs.begin() + m.FibsPerFrame() * 32, fibs.end());
        EXPECT_EQ(got.good.size() / 32, expected.size() / 32);
        EXPECT_TRUE(got.good == expected);
        EXPECT_EQ(got.bad, 0u);
        const radio::ReceiverFigures figures = receiver.Figures();
        EXPECT_EQ(figures.mode, mode);
        EXPECT_NEAR(figures.frequencyOffsetHz, 7400, 20);
        EXPECT_NEAR(figures.sampleRateOffsetPpm, 30, 5);
    }
}

} // namespace
