// The exported functions driven like an application, against the simulated
// driver: life cycle, results, trace lines and the mended failure paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "database/db_alloc.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "demodsim.h"
#include "enscan.h"
#include "support/run_helpers.h"
#include "support/trace_capture.h"

namespace {

using Lines = std::vector<std::string>;

// Every test starts from a de-initialised library and a closed driver.
class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        StartFromNothing();
        PlatformSetSystemDirectoryOverride(nullptr);
        // TearDown does not put the simulator's configuration back, so settings such as loop or
        // registerResult from an earlier test are undone here.
        DemodSimConfig config;
        DEMODSIM_DefaultConfig(&config);
        DEMODSIM_Configure(&config);
    }
    // The driver is stopped before the library is taken down, and a pending allocation failure is
    // disarmed so that it cannot hit the next test.
    void TearDown() override {
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        PlatformSetSystemDirectoryOverride(nullptr);
        DbFailAllocation(0);
    }

    // Starts a run on a recording with a count and a timeout.
    void StartRun(const char *recording, uint16_t count, uint16_t timeoutMs) {
        ASSERT_EQ(DEMODSIM_Open(CorpusPath(recording).c_str()), DEMODSIM_OK);
        ASSERT_EQ(ENSCAN_Initialize(), 1);
        // Count and timeout must follow ENSCAN_Initialize, which puts both back to their defaults.
        // The driver starts last because FIBs delivered outside a run are not buffered.
        ASSERT_EQ(ENSCAN_SetFICParseCnt(&count), 1);
        ASSERT_EQ(ENSCAN_SetFICParseTOut(&timeoutMs), 1);
        ASSERT_EQ(ENSCAN_StartFICParse(), 1);
        ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    }
};

// A FIB that fails its CRC (all zero bytes with a wrong check word).
std::vector<uint8_t> BadFibs(int n) { return std::vector<uint8_t>(static_cast<size_t>(n) * 32, 0x00); }

} // namespace

TEST_F(Lifecycle, CompleteRunHandsOutTheRootRecord) {
    StartRun("basic.fic", 480, 10000);
    // A non-null start value shows that a null seen later was written by ENSCAN_GetMCI and was not
    // just left over.
    MCI *mci = reinterpret_cast<MCI *>(1);
    int first = ENSCAN_GetMCI(&mci);
    // The driver is already running, so the worker may have finished before this first call; both
    // outcomes are valid.
    EXPECT_TRUE(first == ENSCAN_MCI_PENDING || first == ENSCAN_MCI_COMPLETE);
    if (first == ENSCAN_MCI_PENDING) {
        EXPECT_EQ(mci, nullptr);
    }
    ASSERT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
    ASSERT_NE(mci, nullptr);
    // The caller gets the library's own root record, not a copy, so its list is the store's list
    // as well.
    EXPECT_EQ(mci, DataBase.Mci);
    EXPECT_EQ(mci->ServiceList, DataBase.ServiceListHead);
    // The worker publishes first and then finishes the run.
    ASSERT_TRUE(PlatformThreadWait(ParseThread));
    EXPECT_EQ(ParseEnabled.load(), 0) << "the worker stops buffering at the end";
    EXPECT_EQ(GoodFibCount.load(), 0);

    // After a stop the root keeps its own fields and its list is empty.
    ASSERT_EQ(ENSCAN_StopFICParse(), 1);
    MCI *again = nullptr;
    EXPECT_EQ(ENSCAN_GetMCI(&again), ENSCAN_MCI_COMPLETE);
    EXPECT_EQ(again, mci);
    // The list starts with a head record that survives the stop; a null Next behind it means that
    // no service is left.
    EXPECT_EQ(again->ServiceList->Next, nullptr);
    EXPECT_EQ(TimerId.load(), 0u) << "no timer left armed after the run";
}

TEST_F(Lifecycle, TheCountOfGoodFibsDecidesCompletion) {
    // 10 bad FIBs, then good ones: the bad ones are read but not counted.
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    // The count lies below the 10 bad FIBs on purpose: if those were counted, 10 would already
    // pass 5 and the first ENSCAN_GetMCI would report completion.
    uint16_t count = 5;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    auto bad = BadFibs(10);
    FICDataCallback(bad.data(), static_cast<uint32_t>(bad.size()), 1);
    PumpMessagesFor(300); // the worker takes and drops them
    MCI *mci = nullptr;
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_PENDING);
    // The recording was opened earlier but is started here, so no good FIB can arrive before the
    // pending check above.
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
}

TEST_F(Lifecycle, ResultsOutsideARun) {
    struct Case {
        const char *name;
        void (*before)();
        int expected;
    };
    const Case cases[] = {
        {"right after initialise", [] { ENSCAN_Initialize(); }, ENSCAN_MCI_PENDING},
        {"stop with no run", [] { ENSCAN_Initialize(); ENSCAN_StopFICParse(); }, ENSCAN_MCI_PENDING},
    };
    // Without records nothing is handed out, whatever the last run gave.
    MCI *none = reinterpret_cast<MCI *>(1);
    ENSCAN_GetMCI(&none);
    EXPECT_EQ(none, nullptr) << "de-initialised";
    for (const Case &c : cases) {
        // Initialising a library that is already initialised returns 1 without doing its work
        // again, so each case has to start from a de-initialised one.
        ENSCAN_DeInitialize();
        c.before();
        MCI *mci = reinterpret_cast<MCI *>(1);
        EXPECT_EQ(ENSCAN_GetMCI(&mci), c.expected) << c.name;
        EXPECT_EQ(mci, nullptr) << c.name;
    }
}

TEST_F(Lifecycle, TraceLinesOfEachCall) {
    static const std::string binDir = TestBinDir();
    // Points the lookup at the directory that holds the simulated driver, so the first path
    // succeeds and no lines about loading by bare name appear.
    PlatformSetSystemDirectoryOverride(binDir.c_str());
    struct Case {
        const char *name;
        int (*call)();
        int result;
        Lines trace;
    };
    const std::string path = TestBinDir() +
#if defined(_WIN32)
                             "\\DEMODLIB.dll";
#else
                             "/DEMODLIB.dll";
#endif
    // The rows are one sequence, and each depends on the state the row before it left. The second
    // initialise is silent because the first one still holds, and the final start is refused
    // because the library has been de-initialised by then. Reordering rows changes the expected
    // lines.
    const Case cases[] = {
        {"initialise", ENSCAN_Initialize, 1,
         {"mware target dir = " + path + "\n", "Middleware load DEMODLIB SUCCEED\n", "FIC_INIT ready\r\n",
          " FIC INIT process OK !!\r\n", "TUNDRV_SetFICCallBack() ready\r\n",
          " ***** ResetFICRingBuffer ***** \n", " KESTA DAB Middle ware initialize OK\n"}},
        {"second initialise", ENSCAN_Initialize, 1, {}},
        {"stop with no run", ENSCAN_StopFICParse, 1,
         {"Disable FIC!!\n", "ENSCAN_DeInitialize : FreeDataBaseMemory OK\n"}},
        {"de-initialise", ENSCAN_DeInitialize, 1,
         {"ENSCAN_DeInitialize : FreeDataBaseMemory OK\n", "FIC_DeInit OK\n"}},
        {"de-initialise again", ENSCAN_DeInitialize, 1,
         {"ENSCAN_DeInitialize : FreeDataBaseMemory OK\n", "FIC_DeInit OK\n"}},
        {"start before initialise is refused", ENSCAN_StartFICParse, 0, {}},
    };
    for (const Case &c : cases) {
        // A new capture for each call keeps the lines of earlier rows out of the comparison.
        TraceCapture capture;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(capture.Lines(), c.trace) << c.name;
    }
}

TEST_F(Lifecycle, InitialisePutsCountAndTimeoutBackToTheirDefaults) {
    // Both setters work before ENSCAN_Initialize, but their values do not survive it: 7 becomes
    // 480 and 50 becomes 10000.
    uint16_t count = 7, timeout = 50;
    EXPECT_EQ(ENSCAN_SetFICParseCnt(&count), 1);
    EXPECT_EQ(ENSCAN_SetFICParseTOut(&timeout), 1);
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    EXPECT_EQ(ParseCountLimit.load(), 480);
    EXPECT_EQ(ParseTimeoutMs.load(), 10000);
    EXPECT_EQ(ParseStatus.load(), kParseIdle);
    // Null arguments change nothing and report 0.
    EXPECT_EQ(ENSCAN_SetFICParseCnt(nullptr), 0);
    EXPECT_EQ(ENSCAN_SetFICParseTOut(nullptr), 0);
    EXPECT_EQ(ParseCountLimit.load(), 480);
    // A null pointer is allowed here: the call still reports the status and just hands out no
    // record, which other tests use as a plain status query.
    EXPECT_EQ(ENSCAN_GetMCI(nullptr), ENSCAN_MCI_PENDING);
}

TEST_F(Lifecycle, StopMidRunLeavesTwo) {
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    // The run must still be going when it is stopped, so the count is set near the top of the
    // uint16_t range, 65535.
    uint16_t count = 60000;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    PumpMessagesFor(100);
    EXPECT_EQ(ENSCAN_StopFICParse(), 1);
    MCI *mci = reinterpret_cast<MCI *>(1);
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_PENDING);
    EXPECT_EQ(mci, nullptr);
    // A null handle shows that the stop collected the worker, so nothing can add records after the
    // list was emptied.
    EXPECT_EQ(ParseThread, nullptr);
    EXPECT_EQ(ParseEnabled.load(), 0);
    EXPECT_EQ(DataBase.ServiceListHead->Next, nullptr);
}

TEST_F(Lifecycle, ARunWithoutGoodFibsTimesOut) {
    // All FIBs fail their CRC: the timer ends the run. On Windows the timer
    // fires only because this thread dispatches its messages while polling.
    ASSERT_EQ(DEMODSIM_OpenMemory(BadFibs(300).data(), 300 * 32), DEMODSIM_OK);
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    // Repeating the 300 bad FIBs keeps deliveries coming until the timer fires, which shows that
    // traffic without good FIBs does not hold the timeout off.
    config.loop = 1;
    DEMODSIM_Configure(&config);
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    uint16_t timeout = 300;
    ENSCAN_SetFICParseTOut(&timeout);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    MCI *mci = reinterpret_cast<MCI *>(1);
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_TIMEOUT);
    EXPECT_EQ(mci, nullptr);
    ASSERT_TRUE(PlatformThreadWait(ParseThread)); // it finishes after storing 3
    EXPECT_EQ(ParseEnabled.load(), 0);
    // The worker clears the flag when it takes the timeout; left set, it could end the next run
    // early.
    EXPECT_EQ(TimeoutFired.load(), 0);
    ENSCAN_StopFICParse();
    EXPECT_EQ(TimerId.load(), 0u);
    EXPECT_EQ(ENSCAN_GetMCI(&mci), ENSCAN_MCI_TIMEOUT) << "the outcome outlives the stop";
}

#if defined(_WIN32)
TEST_F(Lifecycle, WithoutMessageDispatchTheRunNeverTimesOut) {
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    uint16_t timeout = 50;
    ENSCAN_SetFICParseTOut(&timeout);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    // The driver is not started, so the timer alone could end this run. Eight periods of 50 ms
    // pass in the 400 ms, yet the status stays pending because no timer message is dispatched.
    PlatformSleep(400); // no dispatch
    EXPECT_EQ(ENSCAN_GetMCI(nullptr), ENSCAN_MCI_PENDING);
    MCI *mci = nullptr;
    // PollMCI dispatches messages between its queries, so the waiting timer now reaches its
    // procedure.
    EXPECT_EQ(PollMCI(&mci, 5000), ENSCAN_MCI_TIMEOUT) << "dispatching lets the timer fire";
}
#endif

TEST_F(Lifecycle, CountZeroEndsTheRunCompleteAtOnce) {
    // The count is reached before any FIB: the run is over, and an
    // application polling for the end must be told so.
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    uint16_t count = 0;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    MCI *mci = nullptr;
    EXPECT_EQ(PollMCI(&mci, 5000), ENSCAN_MCI_COMPLETE);
    EXPECT_EQ(mci, DataBase.Mci);
    // No FIB was delivered, so the root is handed out with an empty service list: complete here
    // means that the count was met, not that services were found.
    EXPECT_EQ(mci->ServiceList->Next, nullptr);
}

TEST_F(Lifecycle, ACountLoweredDuringTheRunEndsItComplete) {
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    uint16_t count = 60000;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    PumpMessagesFor(400);
    count = 1;
    // The worker has to notice a limit changed in mid run. By now it may have counted more than
    // one good FIB, so completion must not depend on the count being exactly equal to the limit.
    ENSCAN_SetFICParseCnt(&count);
    MCI *mci = nullptr;
    EXPECT_EQ(PollMCI(&mci, 5000), ENSCAN_MCI_COMPLETE);
}

TEST_F(Lifecycle, StartWhileAWorkerIsHeldStopsItFirst) {
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    uint16_t count = 60000;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
    PumpMessagesFor(100);
    PlatformThread first = ParseThread;
    ASSERT_NE(first, nullptr);
    // The lower count may let the first run end by itself before the next start. Either way its
    // worker is still held and has to be collected.
    count = 20;
    ENSCAN_SetFICParseCnt(&count);
    ASSERT_EQ(ENSCAN_StartFICParse(), 1) << "the running worker is collected, a new one started";
    // Not compared with the first handle, because the system may give a new thread the value of a
    // closed one.
    EXPECT_NE(ParseThread, nullptr);
    MCI *mci = nullptr;
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
    // A worker that ended but was not collected is collected too.
    ASSERT_EQ(ENSCAN_StartFICParse(), 1);
    // This run still works to the count of 20, which nothing has changed since it was set.
    EXPECT_EQ(PollMCI(&mci, 20000), ENSCAN_MCI_COMPLETE);
}

TEST_F(Lifecycle, DeliveriesThatLeaveTheRingUnchanged) {
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    std::vector<uint8_t> fib(32, 0x11);
    // One byte more than the ring can hold: such a delivery is dropped whole, not cut to fit, so 0
    // bytes are expected.
    std::vector<uint8_t> huge(kFICRingCapacity + 1, 0x22);
    // Outside a run nothing is buffered.
    FICDataCallback(fib.data(), 32, 1);
    EXPECT_EQ(FICRingBuffered(), 0u);

    // Set by hand, this makes the callback accept data while no worker takes it out again, so the
    // buffered amount can be checked exactly.
    ParseEnabled.store(1); // a run wanted, without a worker to read
    struct Case {
        const uint8_t *data;
        uint32_t count;
        uint32_t kind;
        uint32_t buffered;
    };
    // The expected values agree with a choice by the low three bits of kind, where 1 to 4 are
    // kept: 0x18 has low bits 0 and is dropped like 0, while 0x0B has low bits 3 and is kept like
    // 1 and 4.
    const Case cases[] = {
        {fib.data(), 32, 0, 0},      {fib.data(), 32, 5, 0},    {fib.data(), 32, 6, 0},
        {fib.data(), 32, 7, 0},      {fib.data(), 32, 0x18, 0}, {fib.data(), 0, 1, 0},
        {huge.data(), kFICRingCapacity + 1, 1, 0},
        {fib.data(), 32, 1, 32},     {fib.data(), 32, 4, 32}, {fib.data(), 32, 0x0B, 32},
    };
    for (const Case &c : cases) {
        // Emptying the ring first makes the amount that of one delivery; otherwise the three
        // accepted cases would add up to 32, 64 and 96.
        ResetFICRingBuffer();
        FICDataCallback(c.data, c.count, c.kind);
        EXPECT_EQ(FICRingBuffered(), c.buffered) << "kind " << c.kind << " count " << c.count;
    }
    // There is no worker behind this flag to clear it, so the test does so itself.
    ParseEnabled.store(0);
}

TEST_F(Lifecycle, DriverFoundOnlyOnTheSearchPath) {
    static const std::string missing = TestBinDir() + "/no-such-directory";
    PlatformSetSystemDirectoryOverride(missing.c_str());
    TraceCapture capture;
    ASSERT_EQ(ENSCAN_Initialize(), 1);
    Lines lines = capture.Lines();
    ASSERT_GE(lines.size(), 4u);
    // rfind with position 0 gives 0 just when the line starts with this text; the path behind it
    // is left open.
    EXPECT_EQ(lines[0].rfind("mware target dir = ", 0), 0u);
    EXPECT_EQ(lines[1], "Middleware Error: Fail to Load DEMODLIB DLL\n");
    EXPECT_EQ(lines[2], "Middleware do load DEMODLIB directly\n");
    EXPECT_EQ(lines[3], "Middleware do load DEMODLIB directly SUCCEED\n");
}

TEST_F(Lifecycle, DriverWithoutTheRegistrationFunction) {
    std::string dir = TestBinDir() +
#if defined(_WIN32)
                      "\\noexport";
#else
                      "/noexport";
#endif
    // This directory holds a library of the right name that lacks the registration function, so
    // loading works and the failure comes one step later.
    PlatformSetSystemDirectoryOverride(dir.c_str());
    TraceCapture capture;
    EXPECT_EQ(ENSCAN_Initialize(), 0);
    Lines lines = capture.Lines();
    // Exactly four lines: once a library has loaded, a missing function does not lead to a second
    // try by bare name.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Middleware load DEMODLIB SUCCEED\n");
    EXPECT_EQ(lines[2], "Error: Fail to Load interface\r\n");
    EXPECT_EQ(lines[3], "Fail to InitPanelInterface\n");
    // Handle and function pointer are both cleared, so no later call can go through a library that
    // was released.
    EXPECT_EQ(hDemodLib, nullptr) << "the library is released";
    EXPECT_EQ(pfnSetMWFICCallBack, nullptr);
    EXPECT_EQ(Initialized.load(), 0);
}

TEST_F(Lifecycle, DriverThatRefusesTheCallback) {
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    // A registration result of 0 is a refusal. It comes after the records and the ring were
    // created, so initialising has to undo both.
    config.registerResult = 0;
    DEMODSIM_Configure(&config);
    long before = DbLiveAllocations();
    TraceCapture capture;
    EXPECT_EQ(ENSCAN_Initialize(), 0);
    Lines lines = capture.Lines();
    // Stops the test here if nothing was traced, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Error: Fail to TUNDRV_SetFICCallBack()\n");
    EXPECT_EQ(Initialized.load(), 0);
    EXPECT_EQ(DataBase.Mci, nullptr) << "records released";
    EXPECT_EQ(FICRing, nullptr) << "ring released";
    // The live count also catches records and buffers that the two null pointers above would not
    // show.
    EXPECT_EQ(DbLiveAllocations(), before);
}

TEST_F(Lifecycle, RecordsAndRingReleasedWhenTheStoreCannotBeCreated) {
    // FIC_Init's 20 allocations: 18 records, then the ring's control block
    // and its storage.
    for (unsigned int nth = 1; nth <= 20; ++nth) {
        long before = DbLiveAllocations();
        // Fails the nth allocation from here on. With 1 there is nothing to release yet; with 19
        // the 18 records must go; with 20 the ring's control block must go as well, 19 blocks in
        // all.
        DbFailAllocation(nth);
        TraceCapture capture;
        EXPECT_EQ(ENSCAN_Initialize(), 0) << "allocation " << nth;
        // Disarmed before the checks, so that the failure cannot reach a later allocation.
        DbFailAllocation(0);
        Lines lines = capture.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Error: fail to init FIC process\n");
        EXPECT_EQ(DataBase.Mci, nullptr);
        EXPECT_EQ(FICRing, nullptr);
        EXPECT_EQ(DbLiveAllocations(), before) << "allocation " << nth;
    }
    // Twenty failed attempts must leave no state behind that blocks a normal start.
    EXPECT_EQ(ENSCAN_Initialize(), 1) << "a later initialise works";
}

TEST_F(Lifecycle, DeInitialiseWhileTheDriverKeepsDelivering) {
    // The callback stays registered after de-initialising; deliveries racing
    // with the ring's destruction must be dropped, never written into it.
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    // Looping keeps the driver delivering through all 20 rounds, and one FIB per delivery means
    // many short callbacks, which gives more chances to meet the ring's destruction.
    config.loop = 1;
    config.fibsPerDelivery = 1;
    DEMODSIM_Configure(&config);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(ENSCAN_Initialize(), 1);
        // Initialising has put the count back to 480, so it is raised each round to keep the run
        // alive until it is torn down.
        uint16_t count = 60000;
        ENSCAN_SetFICParseCnt(&count);
        ASSERT_EQ(ENSCAN_StartFICParse(), 1);
        // Started once and never stopped in the loop, so from the second round on the driver is
        // already delivering while the ring is created and destroyed.
        if (i == 0) {
            ASSERT_EQ(DEMODSIM_Start(), DEMODSIM_OK);
        }
        PumpMessagesFor(20);
        // Called with no stop before it, so de-initialising has to end the running worker itself
        // before the ring goes.
        ENSCAN_DeInitialize();
        EXPECT_EQ(FICRing, nullptr);
    }
}
