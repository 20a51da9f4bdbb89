// Decoding a FIB the way the parse worker does (CRC check, FIG walk, every
// decoder and its database operation) in a warm database: the stream has
// been played once beforehand, so its services and components exist and
// every label is stored, as in the second and later repetitions of the FIC
// carousel. Items processed are FIBs.
//
// Over the three corpus recordings and over generated ensembles of 5, 20
// and 60 services and the wide one (64 sub-channels, 12 components per
// service), to show how the cost grows with the service list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "ensemble_generator.h"

namespace {

using bench::kFib;

void DecodeStream(benchmark::State &state, const std::vector<uint8_t> &fic) {
    if (fic.empty()) {
        state.SkipWithError("no stream (corpus file missing?)");
        return;
    }
    if (!bench::WarmDatabase(fic)) {
        state.SkipWithError("FIC_Init failed");
        return;
    }
    const bench::DatabaseShape shape = bench::CurrentDatabaseShape();
    // Trace lines of the decoders (FIG 0/14, 0/3, 0/31) go to a sink that
    // drops them: the measurement is the library's, not the debug channel's.
    bench::QuietTrace(true);
    bench::QuietStdout(true);
    uint32_t history = 0;
    size_t off = 0;
    for (auto _ : state) {
        bench::DecodeFib(fic.data() + off, &history);
        off += kFib;
        if (off == fic.size()) off = 0;
    }
    benchmark::DoNotOptimize(history);
    bench::QuietStdout(false);
    bench::QuietTrace(false);
    bench::ReleaseDatabase();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["services"] = shape.services;
    state.counters["components"] = shape.components;
}

void DecodeCorpus(benchmark::State &state, const char *name) { DecodeStream(state, bench::Corpus(name)); }

// As DecodeCorpus, but the trace lines are written the way the POSIX build
// writes them without a capture: one write to standard error each, here
// pointed at the null device. data.fic traces a line per FIG 0/14 entry.
void DecodeCorpusTraceWritten(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = bench::Corpus(name);
    if (fic.empty() || !bench::WarmDatabase(fic)) {
        state.SkipWithError("no corpus or no database");
        return;
    }
    bench::QuietStderr(true);
    bench::QuietStdout(true);
    uint32_t history = 0;
    size_t off = 0;
    for (auto _ : state) {
        bench::DecodeFib(fic.data() + off, &history);
        off += kFib;
        if (off == fic.size()) off = 0;
    }
    benchmark::DoNotOptimize(history);
    bench::QuietStdout(false);
    bench::QuietStderr(false);
    bench::ReleaseDatabase();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// ParseFIB alone, the CRC already known good (every corpus FIB is).
void ParseCorpus(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = bench::Corpus(name);
    if (fic.empty() || !bench::WarmDatabase(fic)) {
        state.SkipWithError("no corpus or no database");
        return;
    }
    bench::QuietTrace(true);
    bench::QuietStdout(true);
    size_t off = 0;
    for (auto _ : state) {
        ParseFIB(fic.data() + off);
        off += kFib;
        if (off == fic.size()) off = 0;
    }
    bench::QuietStdout(false);
    bench::QuietTrace(false);
    bench::ReleaseDatabase();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void DecodeGenerated(benchmark::State &state) {
    const unsigned services = static_cast<unsigned>(state.range(0));
    const bench::GeneratedEnsemble ensemble = bench::GenerateEnsemble(services, 7500);
    DecodeStream(state, ensemble.fic);
    state.counters["fibs_per_cycle"] = ensemble.fibsPerCycle;
}

void DecodeNamedEnsemble(benchmark::State &state, const char *name) {
    const bench::GeneratedEnsemble ensemble = bench::GenerateEnsemble(*bench::FindNamedEnsemble(name), 7500);
    DecodeStream(state, ensemble.fic);
    state.counters["fibs_per_cycle"] = ensemble.fibsPerCycle;
}

} // namespace

BENCHMARK_CAPTURE(DecodeCorpus, basic, "basic.fic");
BENCHMARK_CAPTURE(DecodeCorpus, data, "data.fic");
BENCHMARK_CAPTURE(DecodeCorpus, announce, "announce.fic");
BENCHMARK_CAPTURE(DecodeCorpusTraceWritten, data, "data.fic");
BENCHMARK_CAPTURE(ParseCorpus, basic, "basic.fic");
BENCHMARK_CAPTURE(ParseCorpus, data, "data.fic");
BENCHMARK_CAPTURE(ParseCorpus, announce, "announce.fic");
BENCHMARK(DecodeGenerated)->ArgName("services")->Arg(5)->Arg(20)->Arg(60);
BENCHMARK_CAPTURE(DecodeNamedEnsemble, gen64x12, "gen64x12");
