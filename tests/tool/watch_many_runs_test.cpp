// A watch the way a monitoring station runs one: 10,000 parse runs on one
// initialisation of the library, in this process, over the changing
// recording played again and again. Between runs (no worker, no timer, no
// records held by the library) the process holds what it held after the
// first run: the same threads, descriptors (Linux) and handles (Windows),
// and, in native builds, the same heap give or take what the items of the
// ensemble and their texts take in one run or another. Leaks freed by no one are
// LeakSanitizer's (the asan build checks at exit).
//
// The driver floods the library's ring (its oldest FIBs are dropped), so a
// run finds FIBs waiting the moment it starts and never pays the worker's
// idle pause: a run takes a millisecond or two, not a fast-pace burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "std_streams.h"
#include "support/process_resources.h"
#include "support/stdout_capture.h"
#include "watch_run.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer the worker and the flooding driver contend for the
// ring so slowly that a run takes some 100 ms: there the watch is checked
// for races over fewer runs, and the native, asan and Windows builds count.
constexpr uint64_t kRuns = 500;
#else
constexpr uint64_t kRuns = 10000;
#endif
// The heap is sampled after every run; its highest value over the first
// and over the last window must agree. A window of many runs has seen the
// items of the ensemble in each of the forms they take in one run or another.
constexpr uint64_t kWindow = kRuns / 10;
// What the highest value may differ by: a leak of 4 bytes a run would show
// as 40,000 over 10,000 runs. (The items of the ensemble and their texts, which differ from
// run to run, have moved it by up to 3 KB.)
constexpr long long kHeapSlackBytes = 32 * 1024;

struct Sample {
    Resources resources;
    long long heapHighest = -1; // over the window
};

size_t CountOf(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(WatchManyRuns, TenThousandRunsKeepThreadsHandlesAndHeapFlat) {
    WatchOptions options;
    options.source = std::string(ENSCAN_TEST_DATA_DIR) + "/changing.fic";
    options.runs = kRuns;
    options.loop = true;
    options.flood = true;

    Sample first, last;
    uint64_t measured = 0;
    WatchHooks hooks;
    hooks.betweenRuns = [&](uint64_t runs) {
        // From the second run on: the first one's report and whatever the
        // process sets up once (the driver's thread, the first timer) are in.
        if (runs < 2) return;
        const long long heap = HeapBytesInUse();
        Sample &sample = runs <= kWindow + 1 ? first : last;
        if (runs == 2) sample.resources = Measure();
        if (runs == kRuns) sample.resources = Measure();
        if (runs <= kWindow + 1 || runs > kRuns - kWindow) sample.heapHighest = std::max(sample.heapHighest, heap);
        ++measured;
    };

    const auto start = std::chrono::steady_clock::now();
    int exitCode = -1;
    std::string log;
    {
        StdoutCapture capture;
        StdStreams streams;
        exitCode = RunWatchCommand(options, streams, &hooks);
        log = capture.Text();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(measured, kRuns - 1) << "every run but the first is measured";
    // The runs did decode, each within its time: the baseline report, and
    // no timed-out line. (A flooded ring hands a run FIBs from all over the
    // recording, so what changes from run to run is left to chance.)
    EXPECT_EQ(log.rfind("MCI of ", 0), 0u) << log.substr(0, 400);
    EXPECT_EQ(CountOf(log, "no MCI within the timeout"), 0u);
    const size_t changes = CountOf(log, "\nFIB ");

    EXPECT_EQ(last.resources.threads, first.resources.threads) << "threads left behind";
    EXPECT_EQ(last.resources.descriptors, first.resources.descriptors) << "descriptors left open";
    const bool handlesMove = HandleCountIsMeaningful();
    if (handlesMove) {
        EXPECT_EQ(last.resources.handles, first.resources.handles) << "handles left behind";
    }
    if (first.heapHighest >= 0) {
        EXPECT_LE(last.heapHighest - first.heapHighest, kHeapSlackBytes)
            << "heap grew from " << first.heapHighest << " to " << last.heapHighest << " bytes";
    }
    std::printf("[ figures  ] watch: %llu runs in %.1f s (%.2f ms each), %zu changes logged, "
                "threads %ld->%ld, descriptors %ld->%ld, handles %ld->%ld%s, heap highest %lld->%lld bytes\n",
                static_cast<unsigned long long>(kRuns), seconds, 1000.0 * seconds / kRuns, changes,
                first.resources.threads, last.resources.threads, first.resources.descriptors,
                last.resources.descriptors, first.resources.handles, last.resources.handles,
                handlesMove ? "" : " (count does not move here)", first.heapHighest, last.heapHighest);
}

} // namespace
