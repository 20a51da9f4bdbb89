// The parse worker's end of a run, driven through the exported functions
// with FIBs handed to the callback directly: a published run stays ended,
// and only the current run's timer ends a run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "control/parse_worker.h"
#include "database/store.h"
#include "demodsim.h"
#include "enscan.h"
#include "support/run_helpers.h"
#include "support/trace_capture.h"

namespace {

// Polls until done() holds or maxMs pass; answers whether it held.
template <typename Done>
bool WaitUntil(Done done, int maxMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        PumpMessagesFor(2);
    }
    return true;
}

std::vector<uint8_t> RecordedFibs(size_t count) {
    std::ifstream in(CorpusPath("basic.fic"), std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    bytes.resize(std::min(bytes.size(), count * kFIBSize));
    return bytes;
}

// Holds the worker inside its published hook until released.
struct PublishGate {
    std::atomic<bool> entered{false};
    std::atomic<bool> released{false};

    static void Hold(void *self) {
        auto *gate = static_cast<PublishGate *>(self);
        gate->entered.store(true);
        // Bounded, so a broken test cannot hang the worker for ever.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!gate->released.load() && std::chrono::steady_clock::now() < end) PlatformSleep(1);
    }
};

class ParseWorker : public ::testing::Test {
protected:
    void SetUp() override {
        StartFromNothing();
        ASSERT_EQ(ENSCAN_Initialize(), 1);
    }
    void TearDown() override {
        gate.released.store(true);
        ENSCAN_StopFICParse();
        SetParseWorkerPublishedHook(nullptr, nullptr);
        ENSCAN_DeInitialize();
    }
    void SetCountAndTimeout(uint16_t count, uint16_t timeoutMs) {
        ASSERT_EQ(ENSCAN_SetFICParseCnt(&count), 1);
        ASSERT_EQ(ENSCAN_SetFICParseTOut(&timeoutMs), 1);
    }
    PublishGate gate;
    TraceCapture quiet; // the calls' trace lines are not what is tested here
};

} // namespace

// An application that sees 1 and at once raises the count (to collect
// missing labels, say) must not make the worker decode again into records
// it has been handed as final. The window between the store of 1 and the
// next pass is too narrow to hit by timing, so the gate holds the worker in it.
TEST_F(ParseWorker, APublishedRunStaysEndedWhenTheCountIsRaised) {
    constexpr size_t kCount = 5, kDelivered = 40;
    SetCountAndTimeout(kCount, 60000);
    SetParseWorkerPublishedHook(&PublishGate::Hold, &gate);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    const std::vector<uint8_t> fibs = RecordedFibs(kDelivered);
    ASSERT_EQ(fibs.size(), kDelivered * kFIBSize);
    FICDataCallback(fibs.data(), static_cast<uint32_t>(fibs.size()), 1); // one write: all of them

    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }, 20000)) << "the count was never reached";
    MCI *mci = nullptr;
    ASSERT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_COMPLETE);
    ASSERT_EQ(mci, DataBase.Mci);
    const uint32_t unread = FICRingBuffered();
    EXPECT_EQ(unread, (kDelivered - kCount) * kFIBSize);
    MCI rootAtPublish;
    std::memcpy(&rootAtPublish, mci, sizeof rootAtPublish);

    uint16_t raised = 60000;
    ASSERT_EQ(ENSCAN_SetFICParseCnt(&raised), 1);
    gate.released.store(true);

    // Fixed: the worker finishes at its next pass. Broken: it reads the
    // FIBs left in the ring and decodes them.
    EXPECT_TRUE(WaitUntil([] { return ParseEnabled.load() == 0 || FICRingBuffered() == 0; }, 20000));
    EXPECT_EQ(FICRingBuffered(), unread) << "no FIB read after ParseStatus 1";
    ASSERT_EQ(ParseEnabled.load(), 0) << "the worker did not finish";
    ASSERT_TRUE(PlatformThreadWait(ParseThread));
    EXPECT_EQ(GoodFibCount.load(), 0);
    EXPECT_EQ(std::memcmp(&rootAtPublish, DataBase.Mci, sizeof rootAtPublish), 0);
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_COMPLETE);
    EXPECT_EQ(mci, DataBase.Mci);
}

// A run that is stopped while held after publishing ends as a stop does,
// and keeps its outcome.
TEST_F(ParseWorker, AStopWhileHeldAfterPublishingKeepsTheOutcome) {
    SetCountAndTimeout(1, 60000);
    SetParseWorkerPublishedHook(&PublishGate::Hold, &gate);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    const std::vector<uint8_t> fibs = RecordedFibs(3);
    FICDataCallback(fibs.data(), static_cast<uint32_t>(fibs.size()), 1);
    ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }, 20000));
    ParseEnabled.store(0); // what ENSCAN_StopFICParse does first
    gate.released.store(true);
    ASSERT_TRUE(PlatformThreadWait(ParseThread));
    EXPECT_EQ(TimeoutFired.load(), 0);
    EXPECT_EQ(FICRingBuffered(), 2 * kFIBSize);
    EXPECT_EQ(ENSCAN_StopFICParse(), 1);
    EXPECT_EQ(ENSCAN_GetMCI(nullptr), ENSCAN_MCI_COMPLETE);
}

// The timer of an earlier run may go on firing (on Windows only its own
// thread can kill it): its id no longer matches, so it ends nothing.
TEST_F(ParseWorker, OnlyTheCurrentRunsTimerEndsTheRun) {
    SetCountAndTimeout(60000, 60000); // neither the count nor the real timer ends it
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    const uintptr_t earlierRun = TimerId.load();
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    const uintptr_t current = TimerId.load();
    ASSERT_NE(current, 0u) << "no timer could be set";

    struct Stale {
        const char *name;
        uintptr_t id;
    };
    const Stale stale[] = {{"the earlier run's timer", earlierRun},
                           {"an unknown timer", current + 1},
                           {"a timer id of 0", 0}};
    for (const Stale &s : stale) {
        if (s.id == current) {
            ADD_FAILURE() << s.name << " has the current id; the platform reused it";
            continue;
        }
        ParseTimerProc(nullptr, 0x0113, s.id, 0);
        EXPECT_EQ(TimeoutFired.load(), 0) << s.name;
    }
    PumpMessagesFor(500); // more than two idle passes of the worker
    EXPECT_EQ(ENSCAN_GetMCI(nullptr), ENSCAN_MCI_PENDING);
    EXPECT_EQ(ParseEnabled.load(), 1) << "the run goes on";

    ParseTimerProc(nullptr, 0x0113, current, 0);
    EXPECT_EQ(PollMCI(nullptr, 20000), ENSCAN_MCI_TIMEOUT);
    ASSERT_TRUE(PlatformThreadWait(ParseThread)); // it finishes after storing 3
    EXPECT_EQ(ParseEnabled.load(), 0);
    EXPECT_EQ(TimeoutFired.load(), 0) << "the worker took the firing";
}
