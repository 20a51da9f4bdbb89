// The whole path, from FICDataCallback through the ring and the parse
// worker to a complete MCI, through the exported functions.
//
// PipelineThroughput: runs of 60000 FIBs (the recording repeated), each
// delivered in chunks of 64 FIBs whenever the ring has room for one, so
// the ring neither overruns nor runs dry and the worker never pauses.
// Items are FIBs; the manual time is StartFICParse to GetMCI answering 1.
// Counters: the median and the worst run, the decoding rate seen from the
// first decoded FIB on (start-up of the worker excluded), the median time
// from StartFICParse to the first decoded FIB, and paused_runs: runs in
// which the worker found the ring empty and paused 200 ms (the delivering
// thread was held up, or lost the race against the worker's first look).
//
// PipelineLatency: runs at broadcast pace, three FIBs every 24 ms, with
// the count at 30 FIBs (ten frames). The worker pauses 200 ms whenever the
// ring holds less than a FIB, so a FIB waits up to that long. The first
// delivery of run i comes i * 10 ms after StartFICParse, which moves the
// frames across the worker's pause cycle; the counters give the minimum,
// median and maximum over the runs, in milliseconds, of the time from the
// delivery of the last needed FIB to GetMCI answering 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_support.h"
#include "run_support.h"

namespace {

// Throughput: ten runs of 60000 FIBs delivered in chunks of 64; a run longer
// than 0.1 s waited out the worker's pause.
constexpr uint16_t kThroughputCount = 60000;
constexpr uint32_t kChunkFibs = 64;
constexpr int kThroughputRuns = 10;
constexpr double kPausedRunS = 0.1;
// Latency: runs of 30 FIBs at broadcast pace, each joined 10 ms later.
struct LatencyPlan {
    uint16_t count;
    int runs;
    unsigned offsetStepMs;
};
constexpr LatencyPlan kLatency{30, 20, 10};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PipelineThroughput(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = bench::Corpus(name);
    if (fic.empty() || !bench::InitializeOnce()) {
        state.SkipWithError("no corpus, or ENSCAN_Initialize failed (DEMODLIB.dll beside the binary?)");
        return;
    }
    for (auto _ : state) {
        std::vector<double> rate, decodeRate, startupMs;
        double total = 0;
        int incomplete = 0, paused = 0;
        unsigned services = 0;
        for (int i = 0; i < kThroughputRuns; ++i) {
            const bench::FastRun run = bench::RunAtRingSpeed(fic, kThroughputCount, kChunkFibs);
            if (!run.complete) ++incomplete;
            total += run.seconds;
            rate.push_back(kThroughputCount / run.seconds);
            if (run.decodeSeconds > 0) decodeRate.push_back(run.decodedFibs / run.decodeSeconds);
            startupMs.push_back(run.startupSeconds * 1000);
            // A run takes milliseconds; one that took longer found the ring
            // empty at some point and waited out the worker's pause.
            if (run.seconds > kPausedRunS) ++paused;
            services = run.services;
        }
        state.SetIterationTime(total);
        state.counters["median_fibs_per_s"] = Median(rate);
        state.counters["worst_fibs_per_s"] = *std::min_element(rate.begin(), rate.end());
        if (!decodeRate.empty()) state.counters["median_decode_fibs_per_s"] = Median(decodeRate);
        state.counters["median_startup_ms"] = Median(startupMs);
        state.counters["paused_runs"] = paused;
        state.counters["incomplete_runs"] = incomplete;
        state.counters["services"] = services;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kThroughputRuns * kThroughputCount);
}

void PipelineLatency(benchmark::State &state, const char *name) {
    const std::vector<uint8_t> &fic = bench::Corpus(name);
    if (fic.empty() || !bench::InitializeOnce()) {
        state.SkipWithError("no corpus, or ENSCAN_Initialize failed (DEMODLIB.dll beside the binary?)");
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        int incomplete = 0;
        for (int i = 0; i < kLatency.runs; ++i) {
            const bench::PacedRun run = bench::RunAtBroadcastPace(fic, kLatency.count, i * kLatency.offsetStepMs);
            if (!run.complete) {
                ++incomplete;
                continue;
            }
            ms.push_back(run.latencySeconds * 1000);
        }
        if (ms.empty()) {
            state.SkipWithError("no run completed");
            break;
        }
        state.counters["runs"] = static_cast<double>(ms.size());
        state.counters["incomplete_runs"] = incomplete;
        state.counters["min_ms"] = *std::min_element(ms.begin(), ms.end());
        state.counters["median_ms"] = Median(ms);
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    }
}

} // namespace

BENCHMARK_CAPTURE(PipelineThroughput, basic, "basic.fic")
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipelineThroughput, data, "data.fic")
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipelineThroughput, announce, "announce.fic")
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PipelineLatency, basic, "basic.fic")->Iterations(1)->Unit(benchmark::kMillisecond);
