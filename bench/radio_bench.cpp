// The radio front end's costs: the FIC decoder (blocks per second, CPU per
// mode I frame of 4 blocks) with the scalar reference kernel and the vector
// one, and the FIC's sensitivity at ideal timing (the ceiling a receiver's
// synchronisation can only lose from); and, where tools/radio/receiver.h
// exists, the whole receiver's: CPU seconds per second of signal in each
// mode, CRC-good FIBs against SNR, time to the first good FIB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "radio/fic_decoder.h"
#include "radio/iq_format.h"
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
    state.counters["cpu_per_mode_I_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 4, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
                            std::equal(fibs + 32 * i, fibs + 32 * i + 32,
                                       &sent[(f * 12 + static_cast<size_t>(c * 3 + i)) * 32]);
                    ++total;
                }
            }
        }
    }
    state.counters["crc_good_pct"] = 100.0 * good / total;
}

} // namespace

#if __has_include("radio/receiver.h")
#include "radio/receiver.h"

namespace {

// Seconds of mode `mode` signal as a dongle would deliver it: the
// "realistic" channel of the shared recordings (12 dB, +7.4 kHz, +30 ppm,
// an 8 us echo at -10 dB, DC offset, IQ imbalance, a start inside a frame)
// or plain noise at snrDb, through 8-bit quantisation.
struct TestSignal {
    iq_signal::Signal samples;
    std::vector<uint8_t> fibs; // what the frames carry
    size_t fullFrames;         // frames whose PRS and FIC lie in the signal
};

TestSignal MakeSignal(int mode, double seconds, double snrDb, bool realistic, uint32_t seed) {
    const iq_signal::DabMode &m = iq_signal::ModeParameters(mode);
    const size_t frames = static_cast<size_t>(std::ceil(seconds * iq_signal::kSampleRate / m.frameSamples)) + 1;
    TestSignal t;
    t.fibs = RandomFibs(frames * static_cast<size_t>(m.FibsPerFrame()), seed);
    const iq_signal::Signal clean = iq_signal::Modulate(mode, t.fibs.data(), t.fibs.size() / 32, seed + 1);
    iq_signal::Impairments imp;
    imp.snrDb = snrDb;
    imp.seed = seed + 2;
    imp.startSample = static_cast<size_t>(m.frameSamples) / 3; // inside the first frame's MSC
    if (realistic) {
        imp.cfoHz = 7400;
        imp.sroPpm = 30;
        imp.echoes = {{16, -10}}; // 8 us
        imp.dcI = 1.8 / 32;
        imp.dcQ = -1.2 / 32;
        imp.iqGainDb = 0.6;
        imp.iqPhaseDeg = 2.5;
    }
    iq_signal::Signal impaired = iq_signal::Impair(clean, imp);
    impaired.resize(std::min(impaired.size(), static_cast<size_t>(seconds * iq_signal::kSampleRate)));
    const std::vector<uint8_t> u8 = iq_signal::QuantiseU8(impaired);
    t.samples.resize(u8.size() / 2);
    radio::ConvertIq(radio::IqFormat::kU8, u8.data(), t.samples.size(), t.samples.data());
    // The first frame's PRS lies before the start; the last may be cut.
    const size_t ficEnd = static_cast<size_t>(m.UsefulStart(1 + m.ficSymbols) + m.fftSize);
    t.fullFrames = 0;
    for (size_t f = 1; f < frames; ++f) {
        if (f * static_cast<size_t>(m.frameSamples) + ficEnd <= imp.startSample + t.samples.size()) ++t.fullFrames;
    }
    return t;
}

struct FirstGood {
    uint64_t pushed = 0;    // samples pushed before the current chunk
    uint64_t firstGood = 0; // samples pushed when the first CRC-good FIB came; 0 none yet
};

void CountFirstGood(void *context, const radio::FibOut &fib) {
    auto *first = static_cast<FirstGood *>(context);
    if (fib.crcOk && first->firstGood == 0) first->firstGood = first->pushed;
}

constexpr size_t kChunk = 16384; // about what a dongle's reads deliver (8 ms)

// CPU per second of signal, in each mode, on the realistic channel.
void ReceiverCpu(benchmark::State &state) {
    const int mode = static_cast<int>(state.range(0));
    const double seconds = 2.0;
    const TestSignal signal = MakeSignal(mode, seconds, 12, true, 40u + static_cast<uint32_t>(mode));
    uint64_t good = 0;
    for (auto _ : state) {
        state.PauseTiming();
        radio::Receiver receiver(radio::ReceiverOptions{});
        state.ResumeTiming();
        for (size_t at = 0; at < signal.samples.size(); at += kChunk) {
            receiver.Push(signal.samples.data() + at, std::min(kChunk, signal.samples.size() - at));
        }
        good = receiver.Figures().fibsCrcGood;
    }
    state.counters["cpu_s_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * seconds,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fibs_crc_good"] = static_cast<double>(good);
    state.counters["fibs_sent"] =
        static_cast<double>(signal.fullFrames * static_cast<size_t>(iq_signal::ModeParameters(mode).FibsPerFrame()));
    state.SetLabel("mode " + std::to_string(mode) + ", realistic channel");
}

// CRC-good FIBs of every frame in the signal, mode I, white noise at an
// in-band SNR (the argument, dB), starting inside a frame.
void ReceiverSensitivity(benchmark::State &state) {
    const double snr = static_cast<double>(state.range(0));
    const TestSignal signal = MakeSignal(1, 3.0, snr, false, 60u + static_cast<uint32_t>(snr));
    uint64_t good = 0;
    for (auto _ : state) {
        radio::Receiver receiver(radio::ReceiverOptions{});
        for (size_t at = 0; at < signal.samples.size(); at += kChunk) {
            receiver.Push(signal.samples.data() + at, std::min(kChunk, signal.samples.size() - at));
        }
        good = receiver.Figures().fibsCrcGood;
    }
    state.counters["crc_good_pct"] = 100.0 * static_cast<double>(good) / static_cast<double>(signal.fullFrames * 12);
}

// Seconds of signal pushed until the first CRC-good FIB, in each mode, on
// the realistic channel, the signal starting a third into a frame.
void ReceiverFirstGoodFib(benchmark::State &state) {
    const int mode = static_cast<int>(state.range(0));
    const TestSignal signal = MakeSignal(mode, 2.0, 12, true, 80u + static_cast<uint32_t>(mode));
    FirstGood first;
    for (auto _ : state) {
        radio::Receiver receiver(radio::ReceiverOptions{});
        first = FirstGood{};
        receiver.SetSink(CountFirstGood, &first);
        for (size_t at = 0; at < signal.samples.size() && first.firstGood == 0; at += 2048) {
            const size_t n = std::min<size_t>(2048, signal.samples.size() - at);
            first.pushed = at + n;
            receiver.Push(signal.samples.data() + at, n);
        }
    }
    state.counters["first_good_fib_s"] =
        first.firstGood ? static_cast<double>(first.firstGood) / iq_signal::kSampleRate : -1.0;
    state.SetLabel("mode " + std::to_string(mode) + ", realistic channel");
}

} // namespace

BENCHMARK(ReceiverCpu)->DenseRange(1, 4, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiverSensitivity)->DenseRange(2, 10, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiverFirstGoodFib)->DenseRange(1, 4, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif // radio/receiver.h

BENCHMARK(FicSensitivityIdealTiming)->DenseRange(2, 10, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FicDecodeBlock<radio::DecodeFicBlockScalar>)->Name("FicDecodeBlock/scalar")->Arg(3)->Arg(4);
BENCHMARK(FicDecodeBlock<radio::DecodeFicBlock>)->Name("FicDecodeBlock/vector")->Arg(3)->Arg(4);
