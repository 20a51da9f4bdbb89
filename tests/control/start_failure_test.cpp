// A run whose worker thread or timeout timer the system cannot give: the
// platform seams make the thread start or the timer set fail, and FIBs are
// handed to the callback directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "database/store.h"
#include "demodsim.h"
#include "enscan.h"
#include "platform/platform.h"
#include "support/run_helpers.h"
#include "support/trace_capture.h"

namespace {

std::vector<uint8_t> RecordedFibs(size_t count) {
    std::ifstream in(CorpusPath("basic.fic"), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    bytes.resize(std::min(bytes.size(), count * kFIBSize));
    return bytes;
}

void Deliver(const std::vector<uint8_t> &bytes) {
    FICDataCallback(bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
}

class StartFailure : public ::testing::Test {
protected:
    void SetUp() override {
        StartFromNothing();
        ASSERT_EQ(ENSCAN_Initialize(), 1);
    }
    void TearDown() override {
        PlatformSetThreadStartFailure(false);
        PlatformSetTimerSetFailure(false);
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
    }
    void SetCountAndTimeout(uint16_t count, uint16_t timeoutMs) {
        ASSERT_EQ(ENSCAN_SetFICParseCnt(&count), 1);
        ASSERT_EQ(ENSCAN_SetFICParseTOut(&timeoutMs), 1);
    }
    TraceCapture trace;
};

} // namespace

// No worker: the run stays half started (flags set, timer armed, the
// callback buffering for nobody) until a stop; the next start works.
TEST_F(StartFailure, NoWorkerThreadLeavesTheRunHalfStarted) {
    SetCountAndTimeout(5, 10000);
    trace.Clear();
    PlatformSetThreadStartFailure(true);
    EXPECT_EQ(ENSCAN_StartFICParse(), 0);
    PlatformSetThreadStartFailure(false);
    ASSERT_FALSE(trace.Lines().empty());
    EXPECT_EQ(trace.Lines().back(), "DAB DLL: fail to start demod module\n");
    EXPECT_EQ(ParseThread, nullptr);
    EXPECT_EQ(ParseEnabled.load(), 1);
    EXPECT_EQ(ParseStatus.load(), kParseRunning);
    EXPECT_NE(TimerId.load(), 0u) << "the timer stays armed";
    MCI *mci = reinterpret_cast<MCI *>(1);
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_PENDING);
    EXPECT_EQ(mci, nullptr);

    const std::vector<uint8_t> fibs = RecordedFibs(3);
    Deliver(fibs);
    EXPECT_EQ(FICRingBuffered(), fibs.size()) << "buffered, and nobody reads";

    EXPECT_EQ(ENSCAN_StopFICParse(), 1);
    EXPECT_EQ(ParseEnabled.load(), 0);
    EXPECT_EQ(TimerId.load(), 0u) << "the stop kills the armed timer";
    Deliver(fibs);
    EXPECT_EQ(FICRingBuffered(), fibs.size()) << "no buffering after the stop";

    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    EXPECT_NE(ParseThread, nullptr);
    Deliver(RecordedFibs(200));
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
    EXPECT_EQ(mci, DataBase.Mci);
}

// No timer: the run has no timeout and ends only by its count.
TEST_F(StartFailure, NoTimerLeavesTheRunWithoutTimeout) {
    SetCountAndTimeout(5, 20);
    PlatformSetTimerSetFailure(true);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    PlatformSetTimerSetFailure(false);
    EXPECT_EQ(TimerId.load(), 0u);

    const std::vector<uint8_t> bad(10 * kFIBSize, 0x00); // every CRC fails
    Deliver(bad);
    PumpMessagesFor(300); // fifteen periods of the timeout that was asked for
    MCI *mci = reinterpret_cast<MCI *>(1);
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_PENDING) << "no timer, no timeout";
    EXPECT_EQ(ParseEnabled.load(), 1);

    Deliver(RecordedFibs(200));
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
    EXPECT_EQ(mci, DataBase.Mci);
}
