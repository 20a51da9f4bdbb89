// The log of `enscan watch`: the first complete run as `scan` reports it,
// then one line per change with where in the stream and when it was seen.
// Text for people, or JSON Lines (docs/json-format.md).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <enscan.h>

#include "cli.h"
#include "mci_diff.h"
#include "run_result.h"

// Where a run's outcome stands in the stream and on the clock.
struct StreamPosition {
    uint64_t fib = 0;               // FIBs delivered since the watch started, up to the end of the run
    std::optional<std::string> utc; // the run's broadcast time (FIG 0/10), "2026-12-22T16:39:34.123Z"
    std::string wall;               // the wall-clock time in UTC, same form
};

// The broadcast time an MCI holds, in the form above, or none.
std::optional<std::string> BroadcastUtc(const MCI &mci);
// The system clock now.
std::string WallClockUtc();

// One line, with its line break.
std::string FormatChangeText(const ItemChange &change, const StreamPosition &at);
std::string FormatChangeJson(const ItemChange &change, const StreamPosition &at);
std::string FormatTimedOutText(const StreamPosition &at);
std::string FormatTimedOutJson(const StreamPosition &at, unsigned timeoutMs);

class WatchLog {
public:
    using Sink = std::function<void(const std::string &text)>;
    WatchLog(OutputFormat format, bool verbose, Sink sink);

    // The first complete run: the table, or the report object on one line.
    void Baseline(const MCI &mci, const ReportContext &context);
    void Changes(const std::vector<ItemChange> &changes, const StreamPosition &at);
    void TimedOut(const StreamPosition &at, unsigned timeoutMs);

private:
    OutputFormat format_;
    bool verbose_;
    Sink sink_;
};
