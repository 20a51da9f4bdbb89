// The command line of enscan: `enscan scan RECORDING [options]`,
// `enscan --help`, `enscan --version`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class OutputFormat { Table, Json };
enum class Pace { Fast, Realtime };

struct ScanOptions {
    std::string recording;            // a path, or "-" for standard input
    std::optional<uint16_t> count;    // --count: CRC-good FIBs for a complete MCI
    std::optional<uint16_t> timeoutMs; // --timeout
    Pace pace = Pace::Fast;
    OutputFormat format = OutputFormat::Table;
    bool trace = false;
};

enum class CliAction { Scan, Help, Version, UsageError };

struct CliRequest {
    CliAction action = CliAction::UsageError;
    ScanOptions options;
    std::string error; // for UsageError: what is wrong, without the program name
};

// args are the arguments after the program name.
CliRequest ParseCommandLine(const std::vector<std::string> &args);

std::string HelpText();
std::string VersionText();

// The tool's own version; --version also names the library's.
constexpr const char *kToolVersion = "1.0.0";

// The library's defaults, which apply when --count or --timeout is not given.
constexpr unsigned kDefaultCount = 480;
constexpr unsigned kDefaultTimeoutMs = 10000;
