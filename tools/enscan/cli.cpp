#include "cli.h"

#include <charconv>

#include <enscan.h>

namespace {

// A whole decimal number from 1 to 65535.
std::optional<uint16_t> ParseCount(const std::string &text) {
    unsigned value = 0;
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty() || value < 1 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

CliRequest Usage(const std::string &error) {
    CliRequest request;
    request.action = CliAction::UsageError;
    request.error = error;
    return request;
}

} // namespace

CliRequest ParseCommandLine(const std::vector<std::string> &args) {
    CliRequest request;
    if (args.empty()) return Usage("no command given (try 'enscan --help')");
    for (const std::string &arg : args) {
        if (arg == "--help" || arg == "-h") {
            request.action = CliAction::Help;
            return request;
        }
    }
    if (args[0] == "--version") {
        request.action = args.size() == 1 ? CliAction::Version : CliAction::UsageError;
        if (args.size() > 1) request.error = "--version takes no arguments";
        return request;
    }
    if (args[0] == "watch") return ParseWatchCommandLine(args); // watch_cli.cpp
    if (args[0] != "scan") return Usage("unknown command '" + args[0] + "' (try 'enscan --help')");

    ScanOptions &options = request.options;
    bool haveRecording = false;
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                inlineValue = true;
            }
        }
        auto takeValue = [&](std::string *out) {
            if (inlineValue) {
                *out = value;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        if (arg == "--count" || arg == "--timeout") {
            std::string text;
            if (!takeValue(&text)) return Usage(arg + " needs a value");
            std::optional<uint16_t> number = ParseCount(text);
            if (!number) return Usage(arg + " needs a whole number from 1 to 65535, not '" + text + "'");
            (arg == "--count" ? options.count : options.timeoutMs) = number;
        } else if (arg == "--pace") {
            std::string text;
            if (!takeValue(&text)) return Usage("--pace needs a value");
            if (text == "fast") {
                options.pace = Pace::Fast;
            } else if (text == "realtime") {
                options.pace = Pace::Realtime;
            } else {
                return Usage("--pace is 'realtime' or 'fast', not '" + text + "'");
            }
        } else if (arg == "--format") {
            std::string text;
            if (!takeValue(&text)) return Usage("--format needs a value");
            if (text == "table") {
                options.format = OutputFormat::Table;
            } else if (text == "json") {
                options.format = OutputFormat::Json;
            } else {
                return Usage("--format is 'table' or 'json', not '" + text + "'");
            }
        } else if (arg == "--trace" && !inlineValue) {
            options.trace = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option '" + args[i] + "'");
        } else if (haveRecording) {
            return Usage("more than one recording given ('" + options.recording + "' and '" + arg + "')");
        } else {
            options.recording = arg;
            haveRecording = true;
        }
    }
    if (!haveRecording) return Usage("scan needs a recording (a file, or - for standard input)");
    request.action = CliAction::Scan;
    return request;
}

std::string HelpText() {
    return "Usage: enscan scan RECORDING [options]\n"
           "       enscan watch SOURCE [options]   (see below)\n"
           "       enscan --help | --version\n"
           "\n"
           "Plays a DAB recording through the simulated demodulator driver to the enscan\n"
           "library and prints the Multiplex Configuration Information (MCI) that the\n"
           "library decodes from its Fast Information Channel.\n"
           "\n"
           "RECORDING is an ETI-NI file or a raw FIC stream of 32-byte FIBs (told apart\n"
           "by their content), or - for standard input.\n"
           "\n"
           "Options:\n"
           "  --count N        CRC-good FIBs after which the MCI is complete (1-65535;\n"
           "                   the library's default is 480)\n"
           "  --timeout MS     time limit of the run in milliseconds (1-65535; the\n"
           "                   library's default is 10000)\n"
           "  --pace P         realtime (one ETI frame of FIBs every 24 ms) or fast\n"
           "                   (default)\n"
           "  --format F       table (default) or json\n"
           "  --trace          show the library's debug trace on standard error\n"
           "  --help           show this text\n"
           "  --version        show the versions of the tool and the library\n"
           "\n"
           "Output: the report goes to standard output in one block once the run has\n"
           "ended. While the run lasts, the library's own output (the lines of its label\n"
           "decoders on standard output, its debug trace) is discarded; with --trace\n"
           "both go to standard error. The tool's progress line (only when standard\n"
           "error is a terminal, and not with --trace) and its messages go to standard\n"
           "error.\n"
           "\n"
           "Exit status:\n"
           "  0  the MCI is complete\n"
           "  1  the library or the driver failed\n"
           "  2  usage error, or a recording that is unreadable, empty or malformed\n"
           "  3  the run timed out; the library hands out no MCI for a timed-out run\n" +
           WatchHelpText();
}

std::string VersionText() {
    return std::string("enscan ") + kToolVersion + "\nenscan library " + ENSCAN_VERSION_STRING + "\n";
}
