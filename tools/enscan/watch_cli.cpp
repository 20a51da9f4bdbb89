// The command line of `enscan watch SOURCE [options]`.
#include "cli.h"
#include "cli_args.h"

#include <cstdint>

CliRequest ParseWatchCommandLine(const std::vector<std::string> &args) {
    CliRequest request;
    WatchOptions &options = request.watch;
    CommandLine line;
    AddRunOptions(line, &options, "text");
    line.Value("--runs", NumberIn<uint64_t>("--runs", 1, UINT64_MAX, "of at least 1", &options.runs));
    line.Value("--gone-after", NumberIn<unsigned>("--gone-after", 1, 1000, "from 1 to 1000", &options.goneAfter));
    line.Flag("--verbose", &options.verbose);
    std::vector<std::string> operands;
    std::string error;
    if (!line.Parse(args, &operands, &error) ||
        !TakeOperand(operands, "source", "watch needs a source (a recording, or - for standard input)",
                     &options.source, &error))
        return UsageError(error);
    request.action = CliAction::Watch;
    return request;
}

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
