// `enscan watch`: one initialisation of the library, then parse run after
// parse run on the continuing stream of the source; each complete run is
// compared with the ones before and its changes are logged.
#pragma once

#include <cstdint>
#include <functional>

#include "cli.h"

class StdStreams;

struct WatchHooks {
    // After each run has been stopped and logged: the runs so far.
    std::function<void(uint64_t runs)> afterRun;
    // After each complete or timed-out run has been stopped, before the next
    // one starts: the library holds no run then (no worker, no timer, no
    // records), which makes it the point to measure what the process holds.
    std::function<void(uint64_t runs)> betweenRuns;
};

// Answers the exit status: 0 when the watch ended (end of the source,
// --runs, a stop request), 1 library or driver failure, 2 bad source.
int RunWatchCommand(const WatchOptions &options, StdStreams &streams, const WatchHooks *hooks = nullptr);
