// The receiver tool whose library worker is held back for 0.7 s at the first
// FIG it decodes (a machine too loaded to schedule it) must print what the
// ordinary tool prints, byte for byte: the driver, metered to the run's
// count, sends nothing the ring cannot hold, so no FIB is lost while the
// worker waits and none from after the count is decoded instead.
#include <gtest/gtest.h>

#include <string>

#include "support/run_helpers.h"
#include "support/tool_process.h"

namespace {

#if defined(ENSCAN_TOOL_WORKER_STALL)

using namespace tool_process;

struct StallCase {
    const char *recording; // under tests/data
    const char *options;
};

// changing.fic changes its time every FIG 0/10: a run that lost FIBs and
// decoded later ones prints another date and time. --count 1000 is about
// as many FIBs as the ring holds.
const StallCase kCases[] = {
    {"changing.fic", " --count 1000"},
    {"changing.fic", " --count 1000 --format json"},
    {"corpus/data.fic", " --format json"},
    {"corpus/basic.eti", ""},
};

TEST(ToolWorkerStall, LosesNoFibAndPrintsWhatTheOrdinaryToolPrints) {
    for (const StallCase &c : kCases) {
        const std::string args =
            "scan " + Quote(std::string(ENSCAN_TEST_DATA_DIR) + "/" + c.recording) + c.options;
        const ToolRun ordinary = RunProgram(Native(TestBinDir() + "/enscan"), args);
        const ToolRun stalled = RunProgram(Native(TestBinDir() + "/" + ENSCAN_TOOL_WORKER_STALL), args);
        const std::string what = std::string(c.recording) + c.options;
        EXPECT_EQ(ordinary.exitCode, 0) << what << ": " << ordinary.err;
        EXPECT_EQ(stalled.exitCode, 0) << what << ": " << stalled.err;
        EXPECT_FALSE(ordinary.out.empty()) << what;
        EXPECT_EQ(stalled.out, ordinary.out) << what;
    }
}

#else

TEST(ToolWorkerStall, LosesNoFibAndPrintsWhatTheOrdinaryToolPrints) {
    GTEST_SKIP() << "no build of the tool with a stalling worker here (ELF builds only)";
}

#endif

} // namespace
