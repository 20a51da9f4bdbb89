// `enscan scan`: plays the recording through the simulated driver to the
// library, polls for the MCI and prints the report. This is the only part
// of the tool that calls the library and the driver's control functions.
#pragma once

#include "cli.h"

class StdStreams;
struct DemodSimConfig;

// Runs the whole scan and answers the exit status: 0 complete, 1 library
// or driver failure, 2 bad recording, 3 timed out on a source still
// delivering, 4 the input ended before the count, 5 complete but with
// missing items under --require-complete.
int RunScanCommand(const ScanOptions &options, StdStreams &streams);

// Opens SOURCE in the driver and gives it config. On failure the one line
// that says why is on standard error, *exitCode is set and nothing is open.
// A network source (tcp://, udp://) must connect and bring its first FIC
// within sourceTimeoutMs.
bool OpenSourceForRun(const std::string &source, const DemodSimConfig &config, StdStreams &streams, int *exitCode,
                      unsigned sourceTimeoutMs = kDefaultTimeoutMs);

// Whether SOURCE names a network source (tcp:// or udp://).
bool IsNetworkSource(const std::string &source);

// How the report names the source: a file's base name, "-", or a network
// address whole; in UTF-8 (see SystemTextToUtf8).
std::string SourceDisplayName(const std::string &source);

// Exit statuses.
constexpr int kExitComplete = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 3;
constexpr int kExitInputEnded = 4;
constexpr int kExitIncomplete = 5;
