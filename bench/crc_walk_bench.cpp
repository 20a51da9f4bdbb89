// Cost of the per-FIB path over recorded FIC streams: the CRC check, the
// FIG walk with dispatch (no database, so the decoders return at once), and
// the ring's write and read of one delivery. Items processed are FIBs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "acquisition/fic_ring.h"
#include "bench_support.h"
#include "decoder/fib.h"
#include "platform/platform.h"

namespace {

using bench::Corpus;
using bench::kFib;

void CheckCrc(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = Corpus(name);
    if (fic.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    uint32_t history = 0;
    size_t off = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckFIBCrc(fic.data() + off, &history));
        off += kFib;
        if (off == fic.size()) off = 0;
    }
    benchmark::DoNotOptimize(history);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void WalkFigs(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = Corpus(name);
    if (fic.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    bench::EnsureNoDatabase();
    size_t off = 0;
    for (auto _ : state) {
        ParseFIB(fic.data() + off);
        off += kFib;
        if (off == fic.size()) off = 0;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// One driver delivery of three FIBs in, the same three out, the way the
// callback and the worker use the ring; the position drifts through the
// storage so wrapped copies are included.
void RingDeliveryRoundTrip(benchmark::State &state) {
    const std::vector<uint8_t> &fic = Corpus("basic.fic");
    bench::EnsureNoDatabase(); // the ring of an initialisation would be replaced
    if (fic.size() < 3 * kFib || !CreateFICRingBuffer()) {
        state.SkipWithError("no corpus or no ring");
        return;
    }
    // The reset's trace line would land in the middle of the report.
    bench::QuietTrace(true);
    ResetFICRingBuffer();
    bench::QuietTrace(false);
    uint8_t fib[kFib];
    for (auto _ : state) {
        WriteFICRingBuffer(fic.data(), 3 * kFib);
        for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(ReadFICRingBuffer(fib));
    }
    DestroyRingBuffer();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 3);
}

} // namespace

BENCHMARK_CAPTURE(CheckCrc, basic, "basic.fic");
BENCHMARK_CAPTURE(CheckCrc, data, "data.fic");
BENCHMARK_CAPTURE(WalkFigs, basic, "basic.fic");
BENCHMARK_CAPTURE(WalkFigs, data, "data.fic");
BENCHMARK_CAPTURE(WalkFigs, announce, "announce.fic");
BENCHMARK(RingDeliveryRoundTrip);

