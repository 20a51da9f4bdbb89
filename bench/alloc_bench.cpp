// Heap calls of the library, counted through alloc_counter.cpp: none while
// FIBs are decoded in a warm database; per run, the worker's FIB buffer and
// the records of what the run found; per initialisation, the records and
// the ring. Each benchmark runs once and reports counts, not times.
//
// Counters: allocations (malloc + calloc + realloc + new) and bytes
// requested; of the allocations fib_buffer (malloc of 32 bytes), nodes
// (calloc of the size of a service or component node) and other; new
// (operator new alone); releases (free + delete). With the environment
// variable ENSCAN_BENCH_HEAP_LOG set, every allocation counted is listed
// on standard error with its size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "acquisition/fic_ring.h"
#include "alloc_counter.h"
#include "bench_support.h"
#include "enscan.h"
#include "run_support.h"

namespace {

void Report(benchmark::State &state, const bench::HeapCounts &c, size_t logged) {
    unsigned fibBuffer = 0, nodes = 0, other = 0;
    const bool print = std::getenv("ENSCAN_BENCH_HEAP_LOG") != nullptr;
    for (size_t i = 0; i < logged; ++i) {
        const bench::HeapLogEntry &e = bench::HeapLogAt(i);
        static const char *const kCall[] = {"malloc", "calloc", "realloc", "new"};
        if (print) std::fprintf(stderr, "  %s(%zu)\n", kCall[e.call], e.size);
        if (e.call == bench::kHeapMalloc && e.size == kFIBSize)
            ++fibBuffer;
        else if (e.call == bench::kHeapCalloc &&
                 (e.size == sizeof(ServiceNode) || e.size == sizeof(StmAudNode) ||
                  e.size == sizeof(FIDCNode) || e.size == sizeof(SCNode)))
            ++nodes; // StmDataNode has the size of StmAudNode
        else
            ++other;
    }
    state.counters["allocations"] = static_cast<double>(c.Allocations());
    state.counters["releases"] = static_cast<double>(c.Releases());
    state.counters["bytes"] = static_cast<double>(c.bytes);
    state.counters["new"] = static_cast<double>(c.opNew);
    state.counters["fib_buffer"] = fibBuffer;
    state.counters["nodes"] = nodes;
    state.counters["other"] = other;
}

// One whole pass over the recording in a warm database.
void HeapDecodeWarm(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = bench::Corpus(name);
    if (fic.empty() || !bench::WarmDatabase(fic)) {
        state.SkipWithError("no corpus or no database");
        return;
    }
    bench::QuietTrace(true);
    bench::QuietStdout(true);
    bench::HeapCounts c{};
    size_t logged = 0;
    for (auto _ : state) {
        bench::HeapLogStart();
        const bench::HeapCounts before = bench::HeapCountsNow();
        uint32_t history = 0;
        for (size_t off = 0; off + bench::kFib <= fic.size(); off += bench::kFib)
            bench::DecodeFib(fic.data() + off, &history);
        c = bench::HeapCountsNow() - before;
        logged = bench::HeapLogStop();
        benchmark::DoNotOptimize(history);
    }
    bench::QuietStdout(false);
    bench::QuietTrace(false);
    bench::ReleaseDatabase();
    Report(state, c, logged);
    state.counters["fibs"] = static_cast<double>(fic.size() / bench::kFib);
}

// StartFICParse to StopFICParse, FIBs at ring speed; the count is the
// benchmark's argument, so runs of different length can be compared.
void HeapPerRun(benchmark::State &state) {
    const std::vector<uint8_t> &fic = bench::Corpus("basic.fic");
    if (fic.empty() || !bench::InitializeOnce()) {
        state.SkipWithError("no corpus, or ENSCAN_Initialize failed");
        return;
    }
    const uint16_t count = static_cast<uint16_t>(state.range(0));
    bench::HeapCounts c{};
    size_t logged = 0;
    bool complete = false;
    for (auto _ : state) {
        bench::HeapLogStart();
        const bench::HeapCounts before = bench::HeapCountsNow();
        complete = bench::RunAtRingSpeed(fic, count, 64).complete;
        c = bench::HeapCountsNow() - before;
        logged = bench::HeapLogStop();
    }
    if (!complete) state.SkipWithError("the run did not complete");
    Report(state, c, logged);
}

// ENSCAN_Initialize, then ENSCAN_DeInitialize (counted apart: releases).
void HeapPerInitialisation(benchmark::State &state) {
    // A run's records must not be left over from the benchmarks before.
    bench::InitializeOnce();
    bench::QuietTrace(true);
    ENSCAN_DeInitialize();
    bench::HeapCounts init{}, deinit{};
    size_t logged = 0;
    int result = 0;
    for (auto _ : state) {
        bench::HeapLogStart();
        const bench::HeapCounts before = bench::HeapCountsNow();
        result = ENSCAN_Initialize();
        init = bench::HeapCountsNow() - before;
        logged = bench::HeapLogStop();
        const bench::HeapCounts beforeDeinit = bench::HeapCountsNow();
        ENSCAN_DeInitialize();
        deinit = bench::HeapCountsNow() - beforeDeinit;
    }
    // Leave the library initialised for whatever runs next.
    ENSCAN_Initialize();
    bench::QuietTrace(false);
    if (result != 1) state.SkipWithError("ENSCAN_Initialize failed");
    Report(state, init, logged);
    state.counters["deinit_releases"] = static_cast<double>(deinit.Releases());
}

} // namespace

BENCHMARK_CAPTURE(HeapDecodeWarm, basic, "basic.fic")->Iterations(1);
BENCHMARK_CAPTURE(HeapDecodeWarm, data, "data.fic")->Iterations(1);
BENCHMARK_CAPTURE(HeapDecodeWarm, announce, "announce.fic")->Iterations(1);
BENCHMARK(HeapPerRun)->ArgName("fibs")->Arg(480)->Arg(7500)->Arg(60000)->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HeapPerInitialisation)->Iterations(1);
