// Reception errors: the corpus recordings played with seeded bit errors at
// 1e-4, 1e-3 and 1e-2 bit error rate (looped). A run still completes once
// enough FIBs passed the CRC, and every value stored in the MCI equals the
// value the error-free recording gives: no corrupted label, identifier or
// sub-channel is stored. The whole service list and every component are
// compared field by field with a quiet error-free run over the recording.
//
// A tap between the simulated driver and the library compares every
// delivered FIB with the recording, so the figures say how many FIBs were
// hit and whether any hit FIB passed the CRC (which the CRC-16 cannot
// always prevent: about one in 65536 of those with four or more flips;
// with the built-in seeds none does).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/driver_binding.h"
#include "control/parse_state.h"
#include "decoder/fib.h"
#include "demodsim.h"
#include "enscan.h"
#include "stress/stress_support.h"
#include "support/bit_error_cases.h"

namespace {

// What the tap saw. Written on the delivery thread, read after it ended.
struct TapCounts {
    std::atomic<unsigned long> fibs{0}, hit{0}, hitButGood{0};
};

TapCounts g_tap;
const std::vector<uint8_t> *g_clean = nullptr; // the recording, error-free
size_t g_next = 0;                             // index of the next FIB the driver plays

void DEMODSIM_CALL Tap(const uint8_t *data, uint32_t count, uint32_t kind) {
    const size_t fibsInRecording = g_clean->size() / 32;
    for (uint32_t off = 0; off + 32 <= count; off += 32) {
        const uint8_t *fib = data + off;
        const uint8_t *clean = g_clean->data() + (g_next % fibsInRecording) * 32;
        ++g_next;
        ++g_tap.fibs;
        if (std::memcmp(fib, clean, 32) != 0) {
            ++g_tap.hit;
            uint32_t history = 0;
            CheckFIBCrc(fib, &history);
            // Only while a run buffers: later deliveries are dropped.
            if ((history & 1) && ParseEnabled.load() == 1) ++g_tap.hitButGood;
        }
    }
    FICDataCallback(data, count, kind);
}

using ErrorCase = BitErrorCase;

class BitErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    void SetUp() override {
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
    }
    void TearDown() override {
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        // The library's own callback again, as its last initialise left it.
        TUNDRV_SetMWFICCallBack(FICDataCallback);
        DemodSimConfig config;
        DEMODSIM_DefaultConfig(&config);
        DEMODSIM_Configure(&config);
    }
    stress::QuietTrace quiet_;
};

std::string CaseName(const ::testing::TestParamInfo<ErrorCase> &info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    const double ber = info.param.bitErrorRate;
    return name + (ber < 5e-4 ? "_1e4" : ber < 5e-3 ? "_1e3" : "_1e2");
}

// One run with errors, from the start of the recording to completion.
struct ErrorRun {
    int rc = 0;
    std::vector<std::string> diffs;
    stress::Holdings holdings;
    uint16_t eid = 0;
    unsigned long fibs = 0, hit = 0, hitButGood = 0, flips = 0;
    double seconds = 0;
    std::string failure; // a step that failed before the run could end
};

ErrorRun RunWithErrors(const ErrorCase &c, uint32_t seed, const std::vector<uint8_t> &clean,
                       const stress::MciCopy &reference) {
    ErrorRun run;
    g_clean = &clean;
    g_next = 0;
    g_tap.fibs = 0;
    g_tap.hit = 0;
    g_tap.hitButGood = 0;

    stress::SilentStdout silent;
    stress::Watchdog watchdog(120);
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    config.loop = 1;
    config.bitErrorRate = c.bitErrorRate;
    config.seed = seed;
    uint16_t timeout = 30000; // at 1e-2 about one FIB in twelve gets through
    if (DEMODSIM_Open(CorpusPath(c.file).c_str()) != DEMODSIM_OK) run.failure = "DEMODSIM_Open";
    else if (DEMODSIM_Configure(&config) != DEMODSIM_OK) run.failure = "DEMODSIM_Configure";
    else if (ENSCAN_Initialize() != 1) run.failure = "ENSCAN_Initialize";
    else if (TUNDRV_SetMWFICCallBack(Tap) != 1) run.failure = "registering the tap";
    else if (ENSCAN_SetFICParseTOut(&timeout) != 1) run.failure = "ENSCAN_SetFICParseTOut";
    if (!run.failure.empty()) return run;

    const auto start = std::chrono::steady_clock::now();
    if (ENSCAN_StartFICParse() != 1) run.failure = "ENSCAN_StartFICParse";
    else if (DEMODSIM_Start() != DEMODSIM_OK) run.failure = "DEMODSIM_Start";
    MCI *mci = nullptr;
    if (run.failure.empty()) {
        watchdog.Kick("waiting for the outcome");
        run.rc = stress::WaitForOutcome(&mci, 40000);
    }
    run.seconds = stress::SecondsSince(start);
    watchdog.Kick("DEMODSIM_Stop");
    DEMODSIM_Stop(); // the tap's counts are final once the delivery thread has ended
    DemodSimStats stats;
    DEMODSIM_GetStats(&stats);
    run.flips = static_cast<unsigned long>(stats.bitErrorsInjected);
    run.fibs = g_tap.fibs.load();
    run.hit = g_tap.hit.load();
    run.hitButGood = g_tap.hitButGood.load();
    if (run.rc == ENSCAN_MCI_COMPLETE && mci) {
        stress::Comparison comparison(reference);
        run.diffs = comparison.Compare(mci);
        run.holdings = stress::Count(mci);
        run.eid = mci->EId;
    }
    watchdog.Kick("ending the run");
    ENSCAN_StopFICParse();
    ENSCAN_DeInitialize();
    return run;
}

} // namespace

// At scale N each case runs with N seeds (the built-in one, then +1000,
// +2000, ...). A run in which a FIB hit by errors passed the CRC may store
// what that FIB says; such runs are listed in the figures, not failed: the
// CRC-16 is all the FIC offers. Every other run must store nothing wrong.
TEST_P(BitErrors, StoredValuesAreThoseOfTheErrorFreeRecording) {
    const ErrorCase &c = GetParam();
    const stress::MciCopy *reference = stress::QuietReference(c.file);
    ASSERT_NE(reference, nullptr) << "the error-free run over " << c.file << " completes";
    const std::vector<uint8_t> clean = stress::ReadRecording(c.file);
    ASSERT_FALSE(clean.empty());
    const stress::Holdings all = stress::Count(*reference);

    const unsigned seeds = stress::Scale();
    unsigned excused = 0, excusedWithDiffs = 0;
    for (unsigned k = 0; k < seeds; ++k) {
        const uint32_t seed = stress::Seed(c.seed) + 1000u * k;
        const ErrorRun run = RunWithErrors(c, seed, clean, *reference);
        const std::string which = std::string(c.file) + " seed " + std::to_string(seed);
        ASSERT_TRUE(run.failure.empty()) << which << ": " << run.failure << " failed";
        ASSERT_EQ(run.rc, ENSCAN_MCI_COMPLETE) << which << ": the run completes on the FIBs that passed the CRC";

        std::string report;
        for (const std::string &d : run.diffs) report += "\n  " + d;
        if (run.hitButGood > 0) {
            ++excused;
            excusedWithDiffs += !run.diffs.empty();
            stress::Figures("  %s: %lu FIB(s) hit by errors passed the CRC; %u stored value(s) differ%s",
                            which.c_str(), run.hitButGood, static_cast<unsigned>(run.diffs.size()),
                            report.c_str());
        } else {
            EXPECT_TRUE(run.diffs.empty())
                << which << ": " << run.diffs.size() << " stored value(s) differ from the error-free recording"
                << report;
            // The run still gathers the ensemble: 480 good FIBs span every
            // FIG 0/0 and 0/2 of the recording many times over.
            EXPECT_EQ(run.holdings.services, all.services) << which;
            EXPECT_EQ(run.holdings.components, all.components) << which;
            EXPECT_EQ(run.eid, reference->root.EId) << which;
        }
        if (k < 3 || k + 1 == seeds)
            stress::Figures("bit errors %s at %.0e (seed %u): %lu FIBs delivered, %lu bits flipped, %lu FIBs hit "
                            "(%.1f%%), %lu hit FIBs passed the CRC, 480 good after %.1f s; holds %u/%u services, "
                            "%u/%u components, %u/%u labels",
                            c.file, c.bitErrorRate, seed, run.fibs, run.flips, run.hit,
                            run.fibs ? 100.0 * static_cast<double>(run.hit) / static_cast<double>(run.fibs) : 0.0,
                            run.hitButGood, run.seconds, static_cast<unsigned>(run.holdings.services),
                            static_cast<unsigned>(all.services), static_cast<unsigned>(run.holdings.components),
                            static_cast<unsigned>(all.components), static_cast<unsigned>(run.holdings.labels),
                            static_cast<unsigned>(all.labels));
    }
    if (seeds > 1)
        stress::Figures("bit errors %s at %.0e: %u seeds, %u with a hit FIB passing the CRC (%u of them storing "
                        "a wrong value)",
                        c.file, c.bitErrorRate, seeds, excused, excusedWithDiffs);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BitErrors, ::testing::ValuesIn(kBitErrorCases), CaseName);
