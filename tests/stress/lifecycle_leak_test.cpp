// Leaks and resources over many full life cycles: initialise, run, stop,
// de-initialise, and the other ways a run ends (by itself at count 0, by a
// stop or a de-initialise in the middle, by its timeout). After every cycle
// the database holds no record, no worker handle is kept and no timer is
// armed (the run's timer can no longer be killed: it is gone); over all
// cycles the process's threads and open descriptors (Linux) or threads and
// handles (Windows) stay where they were. The
// address sanitizer's leak check and valgrind (scripts/leak-cycles) see
// the heap as a whole.
//
// The FIBs are handed to the library's callback right after the start, so
// a cycle takes milliseconds rather than the paced simulator's seconds:
// 480 FIBs (15360 bytes) fit the ring at once.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/driver_binding.h"
#include "control/parse_state.h"
#include "database/db_alloc.h"
#include "database/store.h"
#include "enscan.h"
#include "stress/stress_support.h"
#include "support/process_resources.h"

namespace {

// The run's worker thread, watched from outside: on Windows a handle of
// our own to it, so that once the run is ended the test can tell that the
// thread has ended and that the library closed the handle it held.
class WorkerWatch {
public:
    explicit WorkerWatch(PlatformThread worker) {
#if defined(_WIN32)
        held_ = static_cast<HANDLE>(worker);
        if (held_ && DuplicateHandle(GetCurrentProcess(), held_, GetCurrentProcess(), &own_,
                                     SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0))
            id_ = GetThreadId(own_);
#else
        (void)worker;
#endif
    }
    ~WorkerWatch() {
#if defined(_WIN32)
        if (own_) CloseHandle(own_);
#endif
    }
    WorkerWatch(const WorkerWatch &) = delete;
    WorkerWatch &operator=(const WorkerWatch &) = delete;

    // What is wrong once the run has been ended, or empty.
    std::string AfterEnd() const {
#if defined(_WIN32)
        // The value of a closed handle may already name a new object: only
        // a handle to the same thread counts as kept.
        DWORD flags = 0;
        if (held_ && id_ && GetHandleInformation(held_, &flags) && GetThreadId(held_) == id_)
            return "the worker's thread handle is still open";
        if (own_ && WaitForSingleObject(own_, 0) != WAIT_OBJECT_0) return "the worker thread still runs";
#endif
        return {};
    }

private:
#if defined(_WIN32)
    HANDLE held_ = nullptr;
    HANDLE own_ = nullptr;
    DWORD id_ = 0;
#endif
};

// Kills a timer by its id; false when there is no such timer.
bool KillTimerById(uintptr_t id) {
#if defined(_WIN32)
    return KillTimer(nullptr, id) != 0;
#else
    return PlatformTimerKill(id);
#endif
}

// The timers the library arms, seen as it arms them: on the application's
// thread inside ENSCAN_StartFICParse, before the run's worker exists. A run
// that ends at once (count 0) or times out quickly may have killed its timer
// and cleared TimerId by the time the start returns, so TimerId read after
// the start cannot tell whether a timer was armed.
class TimerSets {
public:
    TimerSets() { PlatformSetTimerSetObserver(&TimerSets::Seen, this); }
    ~TimerSets() { PlatformSetTimerSetObserver(nullptr, nullptr); }
    TimerSets(const TimerSets &) = delete;
    TimerSets &operator=(const TimerSets &) = delete;

    // The ids armed since the last call.
    std::vector<uintptr_t> Take() {
        std::vector<uintptr_t> ids;
        ids.swap(ids_);
        return ids;
    }

private:
    static void Seen(uintptr_t id, void *self) { static_cast<TimerSets *>(self)->ids_.push_back(id); }
    std::vector<uintptr_t> ids_; // touched only on the test's own thread
};

struct CycleKind {
    const char *name;
    unsigned cycles;      // at scale 1
    uint16_t count;       // ParseCountLimit of the run
    uint16_t timeoutMs;   // ParseTimeoutMs of the run
    unsigned goodFibs;    // FIBs of the recording handed over after the start
    unsigned badFibs;     // FIBs that fail their CRC handed over after those
    int outcome;          // what ENSCAN_GetMCI answers before the run is ended
    bool stopFirst;       // ENSCAN_StopFICParse before ENSCAN_DeInitialize, or the latter alone
};

void PrintTo(const CycleKind &k, std::ostream *os) { *os << k.name; }

class LifecycleLeak : public ::testing::TestWithParam<CycleKind> {
protected:
    void SetUp() override {
        DEMODSIM_Stop();
        DEMODSIM_Close();
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
    }
    void TearDown() override {
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
    }
    stress::QuietTrace quiet_;
};

} // namespace

TEST_P(LifecycleLeak, EveryCycleReleasesItsRecordsWorkerAndTimer) {
    const CycleKind &kind = GetParam();
    const std::vector<uint8_t> recording = stress::ReadRecording("basic.fic");
    ASSERT_GE(recording.size(), 480u * 32u);
    const std::vector<uint8_t> bad(static_cast<size_t>(kind.badFibs) * 32, 0x00);
    const unsigned cycles = kind.cycles * stress::Scale();
    const long liveAtStart = DbLiveAllocations();

    stress::Problems problems;
    Resources before, after;
    size_t expectedServices = 0;
    unsigned done = 0, slow = 0;
    double slowest = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        stress::SilentStdout silent;
        stress::Watchdog watchdog(60);
        TimerSets timerSets;
        for (unsigned i = 0; i < cycles && problems.Count() == 0; ++i) {
            // The first cycle loads the driver and starts what the process
            // keeps for good; the resources are counted from after it.
            if (i == 1) before = Measure();
            const auto cycleStart = std::chrono::steady_clock::now();
            const std::string at = std::string(kind.name) + " cycle " + std::to_string(i) + ": ";
            watchdog.Kick("ENSCAN_Initialize");
            if (ENSCAN_Initialize() != 1) problems.Add(at + "ENSCAN_Initialize failed");
            uint16_t count = kind.count, timeout = kind.timeoutMs;
            ENSCAN_SetFICParseCnt(&count);
            ENSCAN_SetFICParseTOut(&timeout);
            watchdog.Kick("ENSCAN_StartFICParse");
            timerSets.Take();
            if (ENSCAN_StartFICParse() != 1) problems.Add(at + "ENSCAN_StartFICParse failed");
            const std::vector<uintptr_t> armed = timerSets.Take();
            const uintptr_t timer = armed.size() == 1 ? armed[0] : 0;
            if (armed.size() != 1)
                problems.Add(at + std::to_string(armed.size()) + " timers armed by the start, not 1");
            else if (timer == 0)
                problems.Add(at + "no timer armed");
            if (!ParseThread) problems.Add(at + "no worker started");
            const WorkerWatch worker(ParseThread);
            if (kind.goodFibs) FICDataCallback(recording.data(), kind.goodFibs * 32, 1);
            if (kind.badFibs) FICDataCallback(bad.data(), kind.badFibs * 32, 1);

            watchdog.Kick("waiting for the outcome");
            MCI *mci = nullptr;
            const int rc = kind.outcome == ENSCAN_MCI_PENDING ? ENSCAN_GetMCI(&mci)
                                                              : stress::WaitForOutcome(&mci, 20000);
            if (rc != kind.outcome) problems.Add(at + "GetMCI answered " + std::to_string(rc));
            if (rc == ENSCAN_MCI_COMPLETE && mci) {
                const size_t services = stress::Count(mci).services;
                if (i == 0) expectedServices = services;
                if (services != expectedServices)
                    problems.Add(at + std::to_string(services) + " services, the first cycle had " +
                                 std::to_string(expectedServices));
            }

            // The run's worker and timer must be gone once the run is
            // ended, by a stop or by de-initialising alone.
            auto checkEnded = [&](const char *by) {
                if (ParseThread) problems.Add(at + "a worker handle is kept after " + by);
                const std::string workerLeft = worker.AfterEnd();
                if (!workerLeft.empty()) problems.Add(at + workerLeft + " after " + by);
                if (TimerId.load() != 0) problems.Add(at + "TimerId is not 0 after " + by);
                if (timer != 0 && KillTimerById(timer))
                    problems.Add(at + "the run's timer was still armed after " + by);
            };
            if (kind.stopFirst) {
                watchdog.Kick("ENSCAN_StopFICParse");
                ENSCAN_StopFICParse();
                checkEnded("the stop");
                if (DataBase.ServiceListHead && DataBase.ServiceListHead->Next)
                    problems.Add(at + "services left after the stop");
            }
            watchdog.Kick("ENSCAN_DeInitialize");
            ENSCAN_DeInitialize();
            if (!kind.stopFirst) checkEnded("de-initialising");
            if (DbLiveAllocations() != liveAtStart)
                problems.Add(at + std::to_string(DbLiveAllocations() - liveAtStart) + " records left");
            if (ParseThread || TimerId.load() != 0) problems.Add(at + "worker or timer left after de-initialise");

            const double took = stress::SecondsSince(cycleStart);
            if (took > 0.15) ++slow; // the worker found the ring empty and paused 200 ms
            if (took > slowest) slowest = took;
            ++done;
        }
        after = Measure();
    }
    const double seconds = stress::SecondsSince(start);

    EXPECT_EQ(problems.Count(), 0u) << problems.Report();
    EXPECT_EQ(done, cycles);
    if (kind.outcome == ENSCAN_MCI_COMPLETE && kind.count > 0) {
        EXPECT_GT(expectedServices, 0u);
    }
    if (cycles > 1) {
        // A leaked thread, descriptor or handle per cycle would show as
        // hundreds; a few may come and go with the runtime itself.
        if (before.threads >= 0) {
            EXPECT_LE(after.threads, before.threads + 2) << "threads left behind";
        }
        if (before.descriptors >= 0) {
            EXPECT_LE(after.descriptors, before.descriptors + 2) << "descriptors left open";
        }
        if (HandleCountIsMeaningful()) {
            EXPECT_LE(after.handles, before.handles + 8) << "handles left behind";
        }
    }
    stress::Figures("leak %s: %u cycles in %.2f s (%.2f ms each, %u paused 200 ms, slowest %.0f ms), "
                    "records %ld after, threads %ld->%ld, descriptors %ld->%ld, handles %ld->%ld%s",
                    kind.name, done, seconds, done ? 1000.0 * seconds / done : 0.0, slow, 1000.0 * slowest,
                    DbLiveAllocations() - liveAtStart, before.threads, after.threads, before.descriptors,
                    after.descriptors, before.handles, after.handles,
                    HandleCountIsMeaningful() ? "" : (before.handles >= 0 ? " (count does not move here)" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, LifecycleLeak,
    ::testing::Values(
        // Initialise, 480 good FIBs, complete, stop, de-initialise.
        CycleKind{"complete", 100, 480, 10000, 480, 0, ENSCAN_MCI_COMPLETE, true},
        // The same ended by de-initialising alone: that releases the run's services too.
        CycleKind{"complete_deinit", 20, 480, 10000, 480, 0, ENSCAN_MCI_COMPLETE, false},
        // The run ends by itself before any FIB (count 0).
        CycleKind{"count_zero", 20, 0, 10000, 0, 0, ENSCAN_MCI_COMPLETE, true},
        // Stopped while it still waits for FIBs: the stop ends the worker.
        CycleKind{"stopped", 10, 480, 10000, 100, 0, ENSCAN_MCI_PENDING, true},
        // De-initialised while it still waits for FIBs.
        CycleKind{"deinit_mid_run", 10, 480, 10000, 100, 0, ENSCAN_MCI_PENDING, false},
        // No FIB passes the CRC: the timer ends the run.
        CycleKind{"timed_out", 10, 480, 30, 0, 64, ENSCAN_MCI_TIMEOUT, true}),
    [](const ::testing::TestParamInfo<CycleKind> &param) { return std::string(param.param.name); });
