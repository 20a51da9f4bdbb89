// The command line of enscan: `enscan scan RECORDING [options]`,
// `enscan watch SOURCE [options]`, `enscan --help`, `enscan --version`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "radio_cli.h"

enum class OutputFormat { Table, Json };
enum class Pace { Fast, Realtime };

struct ScanOptions {
    std::string recording;            // a path, or "-" for standard input
    std::optional<uint16_t> count;    // --count: CRC-good FIBs for a complete MCI
    std::optional<uint16_t> timeoutMs; // --timeout
    Pace pace = Pace::Fast;
    OutputFormat format = OutputFormat::Table;
    bool trace = false;
    RadioCliOptions radio;            // --iq-format, --mode
    bool requireComplete = false;     // --require-complete: status 5 when the report lists missing items
    bool figs = false;                // --figs: the census of the FIGs in the run's FIBs
};

// ---- watch: `enscan watch SOURCE [options]` (parsed in watch_cli.cpp) ----
struct WatchOptions {
    std::string source;                // as for scan: a path, or "-" for standard input
    std::optional<uint16_t> count;     // --count: CRC-good FIBs of each run
    std::optional<uint16_t> timeoutMs; // --timeout: time limit of each run
    Pace pace = Pace::Fast;
    OutputFormat format = OutputFormat::Table; // --format text (Table) or json
    std::optional<uint64_t> runs;      // --runs: stop after this many runs
    unsigned goneAfter = 3;            // --gone-after: absent complete runs before an item is gone
    bool verbose = false;              // --verbose: also items seen for the first time
    RadioCliOptions radio;             // --iq-format, --mode
    bool trace = false;
    // Set by tests only: the driver plays the recording again and again,
    // and delivers without pause (the library's ring drops the oldest bytes).
    bool loop = false;
    bool flood = false;
};
// ---- end watch ----

enum class CliAction { Scan, Watch, Help, Version, UsageError };

struct CliRequest {
    CliAction action = CliAction::UsageError;
    ScanOptions options;
    WatchOptions watch; // for Watch
    std::string error; // for UsageError: what is wrong, without the program name
};

// args are the arguments after the program name.
CliRequest ParseCommandLine(const std::vector<std::string> &args);

// The arguments of `enscan watch` (args[0] is "watch").
CliRequest ParseWatchCommandLine(const std::vector<std::string> &args);
std::string WatchHelpText();

std::string HelpText();
std::string VersionText();

// The tool's own version; --version also names the library's.
constexpr const char *kToolVersion = "1.0.0";

// The library's defaults, which apply when --count or --timeout is not given.
constexpr unsigned kDefaultCount = 480;
constexpr unsigned kDefaultTimeoutMs = 10000;
