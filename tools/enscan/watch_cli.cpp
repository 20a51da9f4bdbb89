// The command line of `enscan watch SOURCE [options]`.
#include "cli.h"
#include "cli_args.h"
#include "radio_cli.h"


// Reads the arguments of watch from left to right in one pass and returns a filled CliRequest, or
// a usage error at the first argument that does not fit. The radio options get the first look at
// an argument; what they leave goes through the if chain, and an argument no option claims becomes
// the source. One of watch's own options given twice keeps its last value. request.action is set
// at the very end, once a source is known.
CliRequest ParseWatchCommandLine(const std::vector<std::string> &args) {
    CliRequest request;
    WatchOptions &options = request.watch;
    bool haveSource = false;
    CliArgs cursor{args};
    while (cursor.Next()) {
        const std::string &arg = cursor.arg;
        std::string radioError;
        // No sends the argument on to watch's own options below; Error leaves its reason in
        // radioError and ends the parse.
        if (const RadioOptionTaken taken = TakeRadioOption(cursor, &options.radio, &radioError);
            taken != RadioOptionTaken::No) {
            if (taken == RadioOptionTaken::Error) return UsageError(radioError);
            continue;
        }
        // Options that need a value are listed here as well as in the chain below. One added to
        // the chain alone would see an empty text, and a value given as a separate argument would
        // be taken for the next argument.
        const bool takesValue = arg == "--count" || arg == "--timeout" || arg == "--pace" || arg == "--format" ||
                                arg == "--runs" || arg == "--gone-after";
        std::string text;
        // The list is tested first, so a flag or the source does not consume the argument after
        // it.
        if (takesValue && !cursor.TakeValue(&text)) return UsageError(arg + " needs a value");
        if (arg == "--count" || arg == "--timeout") {
            // Both options share one type and range, uint16_t without 0: 65535 passes, 0 and 65536
            // are refused.
            std::optional<uint16_t> number = WholeNumber<uint16_t>(text, 1, 65535);
            if (!number) return UsageError(arg + " needs a whole number from 1 to 65535, not '" + text + "'");
            (arg == "--count" ? options.count : options.timeoutMs) = number;
        } else if (arg == "--runs") {
            // 0 is refused rather than read as no limit; without --runs, options.runs keeps its
            // default.
            std::optional<uint64_t> number = WholeNumber<uint64_t>(text, 1, UINT64_MAX);
            if (!number) return UsageError("--runs needs a whole number of at least 1, not '" + text + "'");
            options.runs = number;
        } else if (arg == "--gone-after") {
            std::optional<unsigned> number = WholeNumber<unsigned>(text, 1, 1000);
            if (!number) return UsageError("--gone-after needs a whole number from 1 to 1000, not '" + text + "'");
            options.goneAfter = *number;
        } else if (arg == "--pace") {
            if (text == "fast") {
                options.pace = Pace::Fast;
            } else if (text == "realtime") {
                options.pace = Pace::Realtime;
            } else {
                return UsageError("--pace is 'realtime' or 'fast', not '" + text + "'");
            }
        } else if (arg == "--format") {
            if (text == "text") {
                options.format = OutputFormat::Table;
            } else if (text == "json") {
                options.format = OutputFormat::Json;
            } else {
                return UsageError("--format is 'text' or 'json', not '" + text + "'");
            }
        } else if ((arg == "--verbose" || arg == "--trace") && !cursor.inlineValue) {
            (arg == "--verbose" ? options.verbose : options.trace) = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A flag with an inline value ends up here too, because the branch above accepts
            // --verbose and --trace bare. A lone - is one character long, so it passes on and
            // counts as the source.
            return UsageError("unknown option '" + cursor.Given() + "'");
        } else if (haveSource) {
            return UsageError("more than one source given ('" + options.source + "' and '" + arg + "')");
        } else {
            options.source = arg;
            haveSource = true;
        }
    }
    // Tested after the loop, so a bad option is reported ahead of a missing source.
    if (!haveSource) return UsageError("watch needs a source (a recording, or - for standard input)");
    request.action = CliAction::Watch;
    return request;
}

// The ranges and the defaults 480, 10000 and 3 are plain text here, so a change to the parser's
// limits or to the defaults has to be repeated by hand in this string.
std::string WatchHelpText() {
    return "\n"
           "enscan watch SOURCE [options]\n"
           "\n"
           "Initialises the library once and runs parse after parse on the continuing\n"
           "stream of SOURCE (anything scan accepts). The first complete run is printed\n"
           "as scan prints it; after it, one line per change against the previous\n"
           "complete run, with the stream position (FIBs since the start), the\n"
           "broadcast time (FIG 0/10) and the wall-clock time, both in UTC. Something a\n"
           "short run merely did not see is no change: a service, component,\n"
           "sub-channel or announcement cluster is gone only after --gone-after\n"
           "complete runs without it (and enough FIBs to have seen it); labels and\n"
           "other details are reported only when a run sees them with another value.\n"
           "Ends at the end of the recording or input, after --runs runs, or on Ctrl-C\n"
           "or SIGTERM (Ctrl-Break or closing the console on Windows), with exit 0.\n"
           "\n"
           "Options of watch:\n"
           "  --count N        CRC-good FIBs of each run (1-65535; default 480)\n"
           "  --timeout MS     time limit of each run (1-65535; default 10000)\n"
           "  --pace P         fast (default: each run gets the next FIBs of the\n"
           "                   recording, as fast as the library decodes them) or\n"
           "                   realtime (the broadcast's rate; FIBs that arrive\n"
           "                   between two runs are lost)\n"
           "  --format F       text (default) or json (JSON Lines)\n"
           "  --runs K         stop after K runs\n"
           "  --gone-after N   complete runs without an item before it is gone (1-1000;\n"
           "                   default 3)\n"
           "  --verbose        also log items seen for the first time (\"first seen\")\n"
           "  --trace          show the library's debug trace on standard error\n" +
           std::string(RadioOptionsHelp()) +
           "\n"
           "Exit status of watch: 0 after the watch ended (end of input, --runs, a\n"
           "signal); 1 the library or the driver failed; 2 usage error or a source\n"
           "that scan would refuse.\n";
}
