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
};

// Answers the exit status: 0 when the watch ended (end of the source,
// --runs, a stop request), 1 library or driver failure, 2 bad source.
int RunWatchCommand(const WatchOptions &options, StdStreams &streams, const WatchHooks *hooks = nullptr);
