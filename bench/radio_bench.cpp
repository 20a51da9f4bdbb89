// The radio front end's costs: the FIC decoder (blocks per second, CPU per
// mode I frame of 4 blocks) with the scalar reference kernel and the vector
// one, and the FIC's sensitivity at ideal timing (the ceiling a receiver's
// synchronisation can only lose from). Whole-receiver figures join here
// once the receiver exists (RadioFiguresReport below).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "radio/fic_decoder.h"
#include "tests/support/iq_signal.h"

namespace {

std::vector<uint8_t> RandomFibs(size_t count, uint32_t seed) {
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

// Blocks of soft bits as a channel at Eb/N0 5 dB gives them: the decoder
// works as hard on noise as on clean input, but the input is realistic.
std::vector<std::vector<int8_t>> NoisyBlocks(int fibsPerBlock, int count) {
    iq_signal::Gaussian noise(9);
    std::vector<std::vector<int8_t>> blocks;
    for (int b = 0; b < count; ++b) {
        const std::vector<uint8_t> fibs = RandomFibs(static_cast<size_t>(fibsPerBlock), static_cast<uint32_t>(b));
        std::vector<int8_t> soft;
        for (uint8_t bit : iq_signal::EncodeFicBlock(fibs.data(), fibsPerBlock)) {
            const double v = std::round(((bit ? -1.0 : 1.0) + 0.69 * noise.Complex(1.0).real()) * 40);
            soft.push_back(static_cast<int8_t>(v > 127 ? 127 : v < -127 ? -127 : v));
        }
        blocks.push_back(soft);
    }
    return blocks;
}

template <int (*Decode)(radio::FicDecoder &, const int8_t *, int, uint8_t *)>
void FicDecodeBlock(benchmark::State &state) {
    const int fibsPerBlock = static_cast<int>(state.range(0));
    const std::vector<std::vector<int8_t>> blocks = NoisyBlocks(fibsPerBlock, 16);
    const int bits = static_cast<int>(blocks[0].size());
    radio::FicDecoder decoder;
    uint8_t fibs[128];
    size_t next = 0;
    int good = 0;
    for (auto _ : state) {
        Decode(decoder, blocks[next].data(), bits, fibs);
        benchmark::DoNotOptimize(fibs);
        good += radio::FibCrcOk(fibs);
        next = (next + 1) % blocks.size();
    }
    benchmark::DoNotOptimize(good);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Mode I decodes 4 blocks per 96 ms frame.
    state.counters["cpu_per_mode_I_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (Decode != &radio::DecodeFicBlockScalar) {
        state.SetLabel(radio::ViterbiVectorAvailable() ? "SSE2 kernel" : "no vector kernel here: scalar");
    }
}

// CRC-good FIBs of mode I frames at an in-band SNR (the argument, dB),
// demodulated at the known timing: what a receiver reaches at best. The
// notes' reference receiver: 14 % at 2 dB, 74 % at 3, 96.6 % at 4, 100 %
// from 5 or 6 dB.
void FicSensitivityIdealTiming(benchmark::State &state) {
    const double snr = static_cast<double>(state.range(0));
    const iq_signal::DabMode &m = iq_signal::ModeParameters(1);
    const size_t frames = 16;
    const std::vector<uint8_t> sent = RandomFibs(frames * 12, 77);
    const iq_signal::Signal clean = iq_signal::Modulate(1, sent.data(), frames * 12, 5);
    int good = 0, total = 0;
    for (auto _ : state) {
        iq_signal::Impairments imp;
        imp.snrDb = snr;
        imp.seed = 1000 + static_cast<uint32_t>(snr);
        const iq_signal::Signal noisy = iq_signal::Impair(clean, imp);
        radio::FicDecoder decoder;
        good = total = 0;
        for (size_t f = 0; f < frames; ++f) {
            const std::vector<int8_t> soft =
                iq_signal::FicSoftBits(m, noisy, f * static_cast<size_t>(m.frameSamples), m.guardSamples / 4);
            for (int c = 0; c < m.cifsPerFrame; ++c) {
                uint8_t fibs[96];
                radio::DecodeFicBlock(decoder, &soft[static_cast<size_t>(c * m.ficBlockBits)], m.ficBlockBits, fibs);
                for (int i = 0; i < 3; ++i) {
                    good += radio::FibCrcOk(fibs + 32 * i) &&
                            std::equal(fibs + 32 * i, fibs + 32 * i + 32, &sent[(f * 12 + static_cast<size_t>(c * 3 + i)) * 32]);
                    ++total;
                }
            }
        }
    }
    state.counters["crc_good_pct"] = 100.0 * good / total;
}

} // namespace

// The whole receiver's figures (CPU seconds per second of signal in each
// mode, CRC-good FIBs against SNR from 2 to 10 dB, time to the first good
// FIB) belong here, measured on iq_signal.h's signals through
// radio::Receiver, once tools/radio/receiver.h exists.
void RadioFiguresReport(benchmark::State &state) {
    for (auto _ : state) {
    }
    state.SetLabel("no radio::Receiver in this build yet");
}

BENCHMARK(FicSensitivityIdealTiming)->DenseRange(2, 10, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FicDecodeBlock<radio::DecodeFicBlockScalar>)->Name("FicDecodeBlock/scalar")->Arg(3)->Arg(4);
BENCHMARK(FicDecodeBlock<radio::DecodeFicBlock>)->Name("FicDecodeBlock/vector")->Arg(3)->Arg(4);
