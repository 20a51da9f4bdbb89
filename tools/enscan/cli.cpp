// The command lines of scan and bandscan, the command word, and the help text.
#include "cli.h"

#include "cli_args.h"

#include <enscan.h>

namespace {

// scan, and bandscan: the scan's options and --channels.
CliRequest ParseScanCommandLine(const std::vector<std::string> &args, CliAction action) {
    CliRequest request;
    // A reference into request: the option handlers registered below write straight into the
    // object that is returned. On an error that half-filled object is dropped, and UsageError
    // builds a new one.
    ScanOptions &options = request.options;
    CommandLine line;
    AddRunOptions(line, &options, "table");
    line.Flag("--require-complete", &options.requireComplete);
    line.Flag("--figs", &options.figs);
    std::string missing = "scan needs a recording (a file, or - for standard input)";
    // Only bandscan registers --channels, so "scan --channels 5A" is refused as an unknown option.
    if (action == CliAction::Bandscan) {
        // The default is set before parsing and replaced if the option is given. The text is
        // stored unchecked, the empty string returned meaning "accepted"; ParseChannelList judges
        // it when the band scan starts, so a bad list is reported from there.
        request.channels = "5A-13F";
        line.Value("--channels", [&request](const std::string &text) {
            request.channels = text;
            return std::string();
        });
        missing = "bandscan needs a tuner (rtl_tcp://HOST:PORT or rtlsdr://INDEX)";
    }
    std::vector<std::string> operands;
    std::string error;
    // The order matters: operands are looked at only once the options have parsed, so an unknown
    // option is reported ahead of a missing recording. Exactly one operand is taken; none gives
    // the text in missing, two or more give an error that quotes the first two.
    if (!line.Parse(args, &operands, &error) || !TakeOperand(operands, "recording", missing, &options.recording, &error))
        return UsageError(error);
    // Set last; until here the request still carries its default action, UsageError.
    request.action = action;
    return request;
}

} // namespace

CliRequest ParseCommandLine(const std::vector<std::string> &args) {
    CliRequest request;
    if (args.empty()) return UsageError("no command given (try 'enscan --help')");
    // Help is looked for in every position before anything else is checked, so it wins over an
    // unknown command or a bad option, and even over an option's value: "scan --count --help"
    // prints the help.
    for (const std::string &arg : args) {
        if (arg == "--help" || arg == "-h") {
            request.action = CliAction::Help;
            return request;
        }
    }
    // Recognised only as the first argument. "--version x" is a usage error, and "scan --version"
    // reaches the scan's parser, which knows no such option.
    if (args[0] == "--version") {
        request.action = args.size() == 1 ? CliAction::Version : CliAction::UsageError;
        if (args.size() > 1) request.error = "--version takes no arguments";
        return request;
    }
    // The parsers get the whole vector, command word included, because CommandLine::Parse starts
    // reading at args[1].
    if (args[0] == "watch") return ParseWatchCommandLine(args); // watch_cli.cpp
    if (args[0] == "bandscan") return ParseScanCommandLine(args, CliAction::Bandscan);
    if (args[0] == "scan") return ParseScanCommandLine(args, CliAction::Scan);
    return UsageError("unknown command '" + args[0] + "' (try 'enscan --help')");
}

// The defaults and ranges in this text are typed by hand: 480 and 10000 repeat kDefaultCount and
// kDefaultTimeoutMs, 5A-13F repeats the default in ParseScanCommandLine, and 1-65535 repeats the
// limits in AddRunOptions. A change to any of them has to be made here as well. The radio options
// and the watch section come from their own functions, so they are edited there.
std::string HelpText() {
    return "Usage: enscan scan RECORDING [options]\n"
           "       enscan watch SOURCE [options]   (see below)\n"
           "       enscan bandscan TUNER [--channels LIST] [options]\n"
           "       enscan --help | --version\n"
           "\n"
           "Plays a DAB recording through the simulated demodulator driver to the enscan\n"
           "library and prints the Multiplex Configuration Information (MCI) that the\n"
           "library decodes from its Fast Information Channel.\n"
           "\n"
           "RECORDING is a file, or - for standard input: ETI-NI frames, a raw FIC stream\n"
           "of 32-byte FIBs, EDI AF packets back to back, or a pcap or pcapng capture of\n"
           "EDI over UDP (told apart by their content). It can also be a network source:\n"
           "tcp://HOST:PORT (EDI AF packets or ETI-NI from a TCP server) or\n"
           "udp://[GROUP@][ADDR]:PORT (EDI datagrams, AF packets or PFT fragments).\n"
           "An IQ recording (complex samples at 2.048 MS/s, as an SDR records them:\n"
           ".cu8 .cs8 .cs16 .cf32 or two-channel .wav) is demodulated to its FIC first,\n"
           "and so are the samples of a tuner: rtl_tcp://HOST:PORT (an rtl_tcp server)\n"
           "or rtlsdr://INDEX (an RTL-SDR dongle through librtlsdr), tuned with --channel\n"
           "or --frequency.\n"
           "\n"
           "bandscan tunes the TUNER to each channel of LIST in turn (default 5A-13F, the\n"
           "38 Band III channels; a list such as 11D,12C or ranges such as 5A-9D,LA-LW),\n"
           "passes a channel without a DAB signal after 300 ms of samples, runs the\n"
           "library to a complete MCI on each that has one, and reports every ensemble\n"
           "found (with the scan's options: --format, --count, --timeout, --gain, --ppm)\n"
           "and the --ppm correction the frequency offsets measured suggest.\n"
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
           "  --require-complete  exit with status 5 when the run completed but its\n"
           "                   report lists missing items\n"
           "  --figs           also list every FIG type/extension in the run's FIBs:\n"
           "                   count, repetition, whether the library decodes it\n" +
           std::string(RadioOptionsHelp()) +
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
           "  0  the run completed (its report may list missing items; see\n"
           "     --require-complete)\n"
           "  1  the library or the driver failed, or the report could not be written\n"
           "  2  usage error, or a recording that is unreadable, empty or malformed, or\n"
           "     standard input that brought no FIB\n"
           "  3  the run timed out while the source was still delivering; the library\n"
           "     hands out no MCI for a timed-out run\n"
           "  4  the input ended before the count of CRC-good FIBs was reached\n"
           "  5  with --require-complete: the run completed, but its report lists\n"
           "     missing items\n" +
           WatchHelpText();
}

// The explicit std::string is needed: "enscan " and kToolVersion are both plain C strings, which +
// cannot join. The text ends with a newline, so it can be printed as it is.
std::string VersionText() {
    return std::string("enscan ") + kToolVersion + "\nenscan library " + ENSCAN_VERSION_STRING + "\n";
}
