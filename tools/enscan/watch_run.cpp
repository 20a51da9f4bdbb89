#include "watch_run.h"

#include <atomic>

#include <chrono>
#include <memory>

#include <demodsim.h>
#include <enscan.h>

#include "input_summary.h"
#include "mci_diff.h"
#include "mci_items.h"
#include "mci_snapshot.h"
#include "message_wait.h"
#include "owner_repetition.h"
#include "parse_limits.h"
#include "radio_cli.h"
#include "recording_problem.h"
#include "scan_run.h"
#include "std_streams.h"
#include "stop_request.h"
#include "trace_listener.h"
#include "watch_log.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls start short, so that a finished run is noticed (and the next one
// started) soon, and lengthen to this.
constexpr unsigned kFirstPollMs = 1;
constexpr unsigned kLongestPollMs = 50;
// After the source has ended: how long the run may still take to decode
// what the library had buffered.
constexpr unsigned kDrainMs = 1500;
// A flooding driver's delivery: a third of the library's ring.
constexpr uint32_t kFloodFibsPerDelivery = 340;
// Metered driver: a run that has had every FIB it was allowed is complete
// once the worker has woken from its 200 ms sleep and decoded them. One that
// is still not complete this long after lost some of them (the ring overran
// on a machine so loaded that the worker slept far too long): it is allowed
// its count again rather than left to time out.
constexpr unsigned kHeldTopUpMs = 2000;

enum class RunEnd { Complete, TimedOut, SourceEnded, Stopped };

struct RunOutcomeInfo {
    RunEnd end = RunEnd::Stopped;
    std::unique_ptr<MciSnapshot> mci; // for a complete run
    uint64_t startFib = 0;            // FIBs delivered when the run started
    uint64_t deliveredAtEnd = 0;
};

uint64_t FibsDelivered() {
    DemodSimStats stats{};
    DEMODSIM_GetStats(&stats);
    return stats.fibsDelivered;
}

// Waits for the run in progress to end, and stops it. The records of a
// complete run are copied before the stop releases them.
// allowance: the run's count when the driver is metered, else 0.
RunOutcomeInfo FinishRun(uint64_t startFib, uint16_t allowance, DemodSimStats *stats) {
    RunOutcomeInfo outcome;
    outcome.startFib = startFib;
    unsigned pollMs = kFirstPollMs;
    bool sawEnd = false;
    Clock::time_point endSeen{};
    bool sawHeld = false;
    Clock::time_point heldSeen{};
    for (;;) {
        MCI *mci = nullptr;
        int result = ENSCAN_GetMCI(&mci);
        DEMODSIM_GetStats(stats);
        if (result == ENSCAN_MCI_COMPLETE && mci != nullptr) {
            outcome.end = RunEnd::Complete;
            outcome.mci = std::make_unique<MciSnapshot>(*mci);
            break;
        }
        if (result == ENSCAN_MCI_TIMEOUT) {
            // A run that timed out after the source ended waited for FIBs
            // that will not come: the watch is over, not the stream faulty.
            outcome.end = stats->finished ? RunEnd::SourceEnded : RunEnd::TimedOut;
            break;
        }
        if (StopRequested()) {
            outcome.end = RunEnd::Stopped;
            break;
        }
        if (allowance != 0 && stats->held) {
            if (!sawHeld) {
                sawHeld = true;
                heldSeen = Clock::now();
            } else if (Clock::now() - heldSeen > std::chrono::milliseconds(kHeldTopUpMs)) {
                DEMODSIM_AllowGoodFibs(allowance);
                sawHeld = false;
            }
        } else {
            sawHeld = false;
        }
        // Metered, the driver ends only short of the run's allowance: the
        // run cannot complete on what it has.
        if (stats->finished && allowance != 0) {
            outcome.end = RunEnd::SourceEnded;
            break;
        }
        if (stats->finished) {
            if (!sawEnd) {
                sawEnd = true;
                endSeen = Clock::now();
            } else if (Clock::now() - endSeen > std::chrono::milliseconds(kDrainMs)) {
                outcome.end = RunEnd::SourceEnded;
                break;
            }
        }
        WaitDispatchingMessages(pollMs);
        pollMs = pollMs * 2 > kLongestPollMs ? kLongestPollMs : pollMs * 2;
    }
    outcome.deliveredAtEnd = stats->fibsDelivered;
    ENSCAN_StopFICParse();
    return outcome;
}

// In fast pace the driver is metered: each run is allowed just its count
// of CRC-good FIBs, so that it completes with nothing left over in the
// ring, and the next run goes on from the very next FIB. (In realtime pace
// the FIBs come as they would on air; a flood is meant to overrun.)
unsigned MeteredCount(const WatchOptions &options) {
    const unsigned count = options.count ? *options.count : kDefaultCount;
    return options.pace == Pace::Fast && !options.flood ? count : 0;
}

// The watch whose owner repetition the driver's FIB observer feeds.
std::atomic<OwnerRepetition *> g_observed{nullptr};

void DEMODSIM_CALL ObserveFibs(const uint8_t *data, uint32_t count, uint32_t) {
    if (OwnerRepetition *repetition = g_observed.load(); repetition != nullptr) repetition->Feed(data, count / 32);
}

class Watch {
public:
    Watch(const WatchOptions &options, StdStreams &streams, const WatchHooks *hooks)
        : options_(options), hooks_(hooks),
          log_(options.format, options.verbose, [&streams](const std::string &text) { streams.WriteOutput(text); }),
          tracker_(WatchRules{options.goneAfter, 1000, &repetition_}) {
        context_.recordingName = SourceDisplayName(options.source);
        context_.pace = options.pace == Pace::Realtime ? "realtime" : "fast";
        context_.run.countUsed = options.count ? *options.count : kDefaultCount;
        context_.run.timeoutMs = options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs;
        allowance_ = static_cast<uint16_t>(MeteredCount(options));
        // Flooding (tests only) keeps the library's ring full without pause:
        // reading every FIB on the way would hold it back.
        if (!options.flood) {
            g_observed.store(&repetition_);
            DEMODSIM_SetFibObserver(ObserveFibs);
        }
    }
    // The driver has stopped (its delivery thread is joined) before a watch goes.
    ~Watch() {
        DEMODSIM_SetFibObserver(nullptr);
        g_observed.store(nullptr);
    }

    // Between initialising and de-initialising; false when the library or
    // the driver failed (*failure says how).
    bool Drive(std::string *failure) {
        ApplyParseLimits(options_.count, options_.timeoutMs);
        uint64_t startFib = 0;
        if (ENSCAN_StartFICParse() != 1) {
            *failure = "enscan: the library could not start a parse run\n";
            return false;
        }
        if (int rc = DEMODSIM_Start(); rc != DEMODSIM_OK) {
            *failure = std::string("enscan: the driver could not start: ") + DEMODSIM_ErrorText(rc) + "\n";
            ENSCAN_StopFICParse();
            return false;
        }
        if (allowance_ != 0) DEMODSIM_AllowGoodFibs(allowance_);
        for (;;) {
            DemodSimStats stats{};
            RunOutcomeInfo run = FinishRun(startFib, allowance_, &stats);
            const bool counted = run.end == RunEnd::Complete || run.end == RunEnd::TimedOut;
            if (counted) ++runs_;
            if (counted && hooks_ && hooks_->betweenRuns) hooks_->betweenRuns(runs_);
            sourceEnded_ = run.end == RunEnd::SourceEnded || (stats.finished && run.end != RunEnd::Complete &&
                                                              run.end != RunEnd::TimedOut);
            const bool more = run.end != RunEnd::Stopped && run.end != RunEnd::SourceEnded && !StopRequested() &&
                              !(options_.runs && runs_ >= *options_.runs);
            // The next run starts before this one is compared and logged.
            // Its start is the driver's count just before. A metered driver
            // holds until the run is allowed its FIBs; otherwise a delivery
            // that slips in before the start empties the ring is not in the
            // run, so positions are exact only to within such a delivery.
            uint64_t nextStart = 0;
            bool started = false;
            if (more) {
                nextStart = FibsDelivered();
                started = ENSCAN_StartFICParse() == 1;
                if (!started) *failure = "enscan: the library could not start a parse run\n";
                if (started && allowance_ != 0) DEMODSIM_AllowGoodFibs(allowance_);
            }
            Log(run);
            if (counted && hooks_ && hooks_->afterRun) hooks_->afterRun(runs_);
            if (!more) return true;
            if (!started) return false;
            startFib = nextStart;
        }
    }

    uint64_t Runs() const { return runs_; }
    uint64_t CompleteRuns() const { return completeRuns_; }
    bool SourceEnded() const { return sourceEnded_; }

private:
    void Log(const RunOutcomeInfo &run) {
        StreamPosition at;
        at.wall = WallClockUtc();
        if (run.end == RunEnd::TimedOut) {
            at.fib = run.deliveredAtEnd;
            log_.TimedOut(at, context_.run.timeoutMs);
            return;
        }
        if (run.end != RunEnd::Complete) return;
        ++completeRuns_;
        const MCI &mci = run.mci->Root();
        // The run decoded its count of FIBs from where it started; a metered
        // driver delivered no more than it decoded, bad FIBs included.
        at.fib = allowance_ != 0 ? run.deliveredAtEnd : run.startFib + context_.run.countUsed;
        at.utc = BroadcastUtc(mci);
        std::vector<ItemChange> changes = tracker_.AddCompleteRun(ItemsOf(mci), context_.run.countUsed);
        if (completeRuns_ == 1) {
            context_.run.getMciResult = ENSCAN_MCI_COMPLETE;
            context_.run.outcome = RunOutcome::Complete;
            DemodSimStats stats{};
            DEMODSIM_GetStats(&stats);
            context_.run.counters.fibsDelivered = at.fib;
            context_.run.counters.bitErrorsInjected = stats.bitErrorsInjected;
            context_.run.counters.goodFibsDelivered = stats.goodFibsDelivered;
            context_.run.counters.fibsInRecording = stats.fibsInRecording;
            context_.run.counters.recordingFormat = stats.format;
            context_.run.counters.transmissionMode = stats.transmissionMode;
            context_.run.counters.input = ReadInputCounters();
            log_.Baseline(mci, context_);
            return;
        }
        log_.Changes(changes, at);
    }

    const WatchOptions &options_;
    const WatchHooks *hooks_;
    WatchLog log_;
    OwnerRepetition repetition_; // declared before the tracker, which reads it
    MciTracker tracker_;
    ReportContext context_;
    uint16_t allowance_ = 0; // the run's count when the driver is metered
    uint64_t runs_ = 0;
    uint64_t completeRuns_ = 0;
    bool sourceEnded_ = false;
};

} // namespace

int RunWatchCommand(const WatchOptions &options, StdStreams &streams, const WatchHooks *hooks) {
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    config.pace = options.pace == Pace::Realtime ? DEMODSIM_PACE_REALTIME : DEMODSIM_PACE_FAST;
    if (options.flood) {
        // Deliveries far larger than the worker's bite keep the ring ahead
        // of it: it never finds the ring empty and pauses.
        config.pace = DEMODSIM_PACE_FLOOD;
        config.fibsPerDelivery = kFloodFibsPerDelivery;
    }
    config.loop = options.loop ? 1 : 0;
    config.metered = MeteredCount(options) != 0 ? 1 : 0;
    ApplyRadioOptions(options.radio);
    if (int exitCode = 0; !OpenSourceForRun(options.source, config, streams, &exitCode,
                                                   options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs))
        return exitCode;

    InstallStopHandlers();
    // Closing the Windows console lets the process end once the handler
    // hears of this: only after the last message has been written.
    struct Handled {
        ~Handled() { StopHandled(); }
    } handled;
    TraceListener listener;
    if (options.trace && !listener.Start([&streams](const std::string &text) { streams.WriteError(text); }))
        streams.WriteError("enscan: the library's debug trace cannot be received (another debug listener runs)\n");
    streams.DivertLibraryOutput(options.trace);

    Watch watch(options, streams, hooks);
    std::string failure;
    bool ok = ENSCAN_Initialize() == 1;
    if (!ok) {
        failure = "enscan: the library could not be initialised (is DEMODLIB.dll in reach?)\n";
    } else {
        ok = watch.Drive(&failure);
    }
    DEMODSIM_Stop();
    ENSCAN_StopFICParse();
    ENSCAN_DeInitialize();
    const uint64_t delivered = FibsDelivered();
    DemodSimStats endStats{};
    DEMODSIM_GetStats(&endStats);
    const InputCounters input = ReadInputCounters();
    streams.Restore();
    listener.Stop();
    DEMODSIM_Close();

    if (!ok) {
        streams.WriteError(failure);
        return kExitFailure;
    }
    if (options.source == "-" && delivered == 0) {
        streams.WriteError(DescribeStandardInputWithoutFibs(input) + "\n");
        return kExitUsage;
    }
    std::string runs = std::to_string(watch.Runs()) + (watch.Runs() == 1 ? " run" : " runs") + " (" +
                       std::to_string(watch.CompleteRuns()) + " complete) over " + std::to_string(delivered) + " FIBs";
    // No run completed: the watch ends as a scan of the same source would.
    const bool noneComplete = watch.CompleteRuns() == 0 && !StopRequested();
    if (noneComplete && watch.SourceEnded()) {
        streams.WriteError("enscan: the input ended after " + std::to_string(delivered) + " FIBs, " +
                           std::to_string(endStats.goodFibsDelivered) + " of them CRC-good, before a run reached its count of " +
                           std::to_string(options.count ? *options.count : kDefaultCount) +
                           " CRC-good FIBs; no run completed\n");
        return kExitInputEnded;
    }
    if (noneComplete && watch.Runs() != 0) {
        streams.WriteError("enscan: no run completed: " + runs + ", each timed out\n");
        return kExitTimedOut;
    }
    if (watch.SourceEnded()) {
        // A network source ends when its server closes the connection.
        const std::string ended = options.source == "-"                ? "standard input"
                                  : IsNetworkSource(options.source) ? options.source
                                                                    : "the recording";
        streams.WriteError("enscan: " + ended + " ended; the watch stops after " + runs + "\n");
    } else if (StopRequested()) {
        streams.WriteError("enscan: stopped on request after " + runs + "\n");
    }
    return kExitComplete;
}
