#include "scan_run.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <demodsim.h>
#include <enscan.h>
#include <member_list.h>

#include "fig_replay.h"
#include "input_summary.h"
#include "mci_snapshot.h"
#include "mci_summary.h"
#include "message_wait.h"
#include "parse_limits.h"
#include "progress_line.h"
#include "radio_cli.h"
#include "recording_problem.h"
#include "report_figs.h"
#include "report_json.h"
#include "report_table.h"
#include "safe_text.h"
#include "std_streams.h"
#include "trace_listener.h"

namespace {

constexpr unsigned kPollMs = 50;
// Realtime pace (not metered): after the input has ended, how long the
// library may take to decode the few FIBs still in its ring (its worker
// sleeps 200 ms whenever the ring is empty) and complete on them.
constexpr unsigned kDrainMs = 800;

// In fast pace the driver is metered, as watch meters it: it delivers the
// run's count of CRC-good FIBs (and the bad ones among them) and then holds.
// A run that fits the library's ring (1023 FIBs, bad ones included) can
// then never overrun it, however late the worker wakes; a longer one relies
// on the fast pace's bursts. Should FIBs be lost all the same, the library
// cannot reach its count on the rest: the run times out rather than
// complete on FIBs from after the count.
bool Metered(const ScanOptions &options) { return options.pace == Pace::Fast; }

// Accepts both separators, and the last of either kind counts: "a/b\c.eti" gives "c.eti".
std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

RunCounters CountersOf(const DemodSimStats &stats) {
    RunCounters counters;
    COPY_MEMBERS(counters, stats, fibsDelivered, goodFibsDelivered, bitErrorsInjected, fibsInRecording, transmissionMode);
    counters.recordingFormat = stats.format;
    counters.input = ReadInputCounters();
    counters.radio = ReadRadioFigures();
    return counters;
}

// With --trace, the driver's line for each skip goes to standard error.
void ForwardInputLog(bool trace, StdStreams &streams) {
    if (!trace) return;
    // The log may hold more than one buffer, so it is taken in pieces until nothing is left.
    char buffer[4096];
    while (DEMODSIM_TakeInputLog(buffer, sizeof buffer) > 0) streams.WriteError(buffer);
}

std::string BuildReport(const MCI *mci, const ScanOptions &options, const ReportContext &context) {
    if (options.format == OutputFormat::Json) return FormatJson(mci, context);
    std::string figs;
    if (context.showFigs && context.census)
        figs = "\n" + FigCensusTable(*context.census, context.run.counters.transmissionMode);
    if (mci == nullptr) return figs.empty() ? figs : figs.substr(1);
    return FormatTable(*mci, {context.recordingName, context.run.countUsed, context.census}) +
           InputTableLines(context.run.counters) + RadioTableLines(context.run.counters.radio) + figs;
}

std::string EndMessage(const RunResult &run) {
    std::string fibs = std::to_string(run.counters.fibsDelivered);
    if (run.outcome == RunOutcome::InputEnded)
        return "enscan: the input ended after " + fibs + " FIBs, " + std::to_string(run.counters.goodFibsDelivered) +
               " of them CRC-good, before the count of " +
               std::to_string(run.countUsed) + " CRC-good FIBs; no MCI was handed out\n";
    std::string line = "enscan: the run timed out after " + std::to_string(run.timeoutMs) + " ms with " + fibs +
                       " FIBs delivered; the library hands out no MCI for a timed-out run";
    // Metered, the driver sends no more than the count: the library either
    // lost some of them or had not decoded them all by then.
    if (run.countDelivered)
        line += " (all " + std::to_string(run.countUsed) +
                " CRC-good FIBs of the count were delivered: the library lost some in an overrun of its ring, or had "
                "not decoded them in time)";
    return line + "\n";
}

// The library's part of the run, between initialising and de-initialising.
// Fills result and the report (built while the records are valid);
// answers false when the library or the driver failed.
bool DriveLibrary(const ScanOptions &options, ReportContext &context, ProgressLine &progress,
                  std::unique_ptr<MciSnapshot> *mciCopy, std::string *failure, StdStreams &streams) {
    RunResult &run = context.run;
    if (ENSCAN_Initialize() != 1) {
        *failure = "enscan: the library could not be initialised (is DEMODLIB.dll in reach?)\n";
        return false;
    }
    // Only after initialising: ENSCAN_Initialize puts the defaults back.
    ApplyParseLimits(options.count, options.timeoutMs);
    bool ok = true;
    if (ENSCAN_StartFICParse() != 1) {
        *failure = "enscan: the library could not start a parse run\n";
        ok = false;
    } else if (int rc = DEMODSIM_Start(); rc != DEMODSIM_OK) {
        *failure = std::string("enscan: the driver could not start: ") + DEMODSIM_ErrorText(rc) + "\n";
        ok = false;
    } else if (Metered(options)) {
        // Just the run's count of CRC-good FIBs: the run completes only on
        // all of them, and FIBs after the count never reach the library.
        DEMODSIM_AllowGoodFibs(run.countUsed);
    }
    auto start = std::chrono::steady_clock::now();
    bool sawEnd = false;
    std::chrono::steady_clock::time_point endSeen{};
    while (ok) {
        MCI *mci = nullptr;
        run.getMciResult = ENSCAN_GetMCI(&mci);
        DemodSimStats stats{};
        DEMODSIM_GetStats(&stats);
        run.counters = CountersOf(stats);
        run.countDelivered = Metered(options) && stats.held != 0;
        ForwardInputLog(options.trace, streams);
        run.elapsedMs = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (run.getMciResult == ENSCAN_MCI_COMPLETE) {
            run.outcome = RunOutcome::Complete;
            run.mciComplete = mci != nullptr && FindGaps(*mci).Complete();
            // A copy: the records go with the stop, the report comes after
            // the tool has read the FIBs of the run.
            if (mci != nullptr) *mciCopy = std::make_unique<MciSnapshot>(*mci);
            break;
        }
        // A timeout after the input ended waited for FIBs that could not come.
        if (run.getMciResult == ENSCAN_MCI_TIMEOUT) {
            run.outcome = stats.finished ? RunOutcome::InputEnded : RunOutcome::TimedOut;
            break;
        }
        // The input has ended. Metered, the driver stops at the run's count,
        // so it can end only short of it: the run cannot complete, whatever
        // the library still has to decode. Otherwise the library may still
        // reach its count on the FIBs in its ring.
        if (stats.finished && !sawEnd) {
            sawEnd = true;
            endSeen = std::chrono::steady_clock::now();
        }
        if (sawEnd && (Metered(options) || stats.fibsDelivered == 0 ||
                       std::chrono::steady_clock::now() - endSeen > std::chrono::milliseconds(kDrainMs))) {
            run.outcome = RunOutcome::InputEnded;
            break;
        }
        progress.Update(run.counters.fibsDelivered, run.countUsed, run.elapsedMs, run.timeoutMs);
        WaitDispatchingMessages(kPollMs);
    }
    progress.Clear();
    DEMODSIM_Stop();
    ENSCAN_StopFICParse();
    ENSCAN_DeInitialize();
    return ok;
}

// A file can be played again for the FIG census; other sources are counted
// as they come.
bool CanBePlayedAgain(const std::string &source) { return source != "-" && !IsNetworkSource(source); }

} // namespace

bool RunLibraryOnOpenSource(const ScanOptions &options, ReportContext &context, std::string *report,
                            std::string *failure, StdStreams &streams, const std::function<void(const MCI &)> &onComplete) {
    ProgressLine quiet(streams, false);
    std::unique_ptr<MciSnapshot> mci;
    // A tuner cannot be read twice: its FIBs are counted as they come (the
    // run ends with the driver stopped).
    FigCensus census;
    const bool live = !CanBePlayedAgain(options.recording);
    std::optional<LiveCensus> liveCensus;
    if (live) liveCensus.emplace(&census);
    const bool ok = DriveLibrary(options, context, quiet, &mci, failure, streams);
    liveCensus.reset();
    if (!ok) return false;
    if (live) context.census = &census;
    *report = BuildReport(mci ? &mci->Root() : nullptr, options, context);
    context.census = nullptr; // the census ends here
    if (onComplete && mci) onComplete(mci->Root());
    return true;
}

// ---- opening a source (shared by scan and watch) ----
bool IsNetworkSource(const std::string &source) {
    return source.rfind("tcp://", 0) == 0 || source.rfind("udp://", 0) == 0 || IsTunerSource(source);
}

bool IsTunerSource(const std::string &source) {
    return source.rfind("rtl_tcp://", 0) == 0 || source.rfind("rtlsdr://", 0) == 0;
}

std::string SourceDisplayName(const std::string &source) {
    if (source == "-" || IsNetworkSource(source)) return SystemTextToUtf8(source);
    return SystemTextToUtf8(BaseName(source));
}

bool OpenSourceForRun(const std::string &path, const DemodSimConfig &config, StdStreams &streams, int *exitCode,
                      unsigned sourceTimeoutMs) {
    if (int rc = DEMODSIM_OpenSource(path.c_str(), sourceTimeoutMs); rc != DEMODSIM_OK) {
        streams.WriteError(DescribeOpenFailure(path, rc, DEMODSIM_ErrorText(rc)) + "\n");
        *exitCode = rc == DEMODSIM_E_MEMORY ? kExitFailure : kExitUsage;
        return false;
    }
    if (int rc = DEMODSIM_Configure(&config); rc != DEMODSIM_OK) {
        streams.WriteError(std::string("enscan: the driver refused its configuration: ") + DEMODSIM_ErrorText(rc) + "\n");
        DEMODSIM_Close();
        *exitCode = kExitFailure;
        return false;
    }
    return true;
}
// ---- end opening a source ----

int RunScanCommand(const ScanOptions &options, StdStreams &streams) {
    const std::string &path = options.recording;
    DemodSimConfig config;
    DEMODSIM_DefaultConfig(&config);
    config.pace = options.pace == Pace::Realtime ? DEMODSIM_PACE_REALTIME : DEMODSIM_PACE_FAST;
    config.metered = Metered(options) ? 1 : 0;
    const unsigned timeoutMs = options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs;
    ApplyRadioOptions(options.radio);
    if (int exitCode = 0; !OpenSourceForRun(path, config, streams, &exitCode, timeoutMs)) return exitCode;

    ReportContext context;
    context.recordingName = SourceDisplayName(path);
    context.pace = options.pace == Pace::Realtime ? "realtime" : "fast";
    context.run.countUsed = options.count ? *options.count : kDefaultCount;
    context.run.timeoutMs = options.timeoutMs ? *options.timeoutMs : kDefaultTimeoutMs;

    ProgressLine progress(streams, !options.trace && streams.ErrorIsTerminal());
    TraceListener listener;
    if (options.trace && !listener.Start([&streams](const std::string &text) { streams.WriteError(text); }))
        streams.WriteError("enscan: the library's debug trace cannot be received (another debug listener runs)\n");
    streams.DivertLibraryOutput(options.trace);
    std::unique_ptr<MciSnapshot> mci;
    std::string failure;
    // The FIBs of the run, for what the records cannot hold: counted as
    // they come from a source that cannot be read twice.
    FigCensus census;
    const bool live = !CanBePlayedAgain(path);
    std::optional<LiveCensus> liveCensus;
    if (live) liveCensus.emplace(&census);
    ForwardInputLog(options.trace, streams); // what framing a file skipped
    bool ok = DriveLibrary(options, context, progress, &mci, &failure, streams);
    ForwardInputLog(options.trace, streams);
    streams.Restore();
    listener.Stop();
    DEMODSIM_Close();
    liveCensus.reset();
    if (ok && live) context.census = &census;

    // From a file, the FIBs of the run once more. An IQ recording is played
    // again only for --figs: its FIBs come out of the radio front end, which
    // costs as much again.
    const bool iq = context.run.counters.recordingFormat == DEMODSIM_FORMAT_IQ;
    if (ok && !live && (!iq || options.figs)) {
        std::string problem;
        if (iq) ApplyRadioOptions(options.radio);
        const int pace = DEMODSIM_PACE_FLOOD; // to the tool's callback: no ring to overrun
        if (ReplayForCensus(path, context.run.countUsed, pace, &census, &problem))
            context.census = &census;
        else
            streams.WriteError("enscan: " + context.recordingName + ": " + problem + "; no FIG census\n");
    }
    context.showFigs = options.figs;
    const std::string report = BuildReport(mci ? &mci->Root() : nullptr, options, context);

    if (!ok) {
        streams.WriteError(failure);
        return kExitFailure;
    }
    const RunResult &run = context.run;
    if (path == "-" && run.outcome != RunOutcome::Complete && run.counters.fibsDelivered == 0) {
        streams.WriteError(DescribeStandardInputWithoutFibs(run.counters.input) + "\n");
        return kExitUsage;
    }
    if (run.outcome == RunOutcome::InputEnded && run.counters.fibsDelivered == 0) {
        streams.WriteOutput(report);
        streams.WriteError("enscan: " + context.recordingName + " ended without delivering a single FIB\n");
        return kExitInputEnded;
    }
    streams.WriteOutput(report);
    streams.WriteError(TailLine(path == "-" ? "standard input" : path, run.counters));
    if (!run.counters.radio.notes.empty())
        streams.WriteError("enscan: " + (path == "-" ? std::string("standard input") : path) + ": " +
                           run.counters.radio.notes + "\n");
    if (run.outcome == RunOutcome::Complete) {
        if (!options.requireComplete || run.mciComplete) return kExitComplete;
        streams.WriteError("enscan: the run completed, but its report lists missing items (--require-complete)\n");
        return kExitIncomplete;
    }
    streams.WriteError(EndMessage(run));
    return run.outcome == RunOutcome::InputEnded ? kExitInputEnded : kExitTimedOut;
}
