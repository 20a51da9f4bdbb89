// enscan: the receiver tool. Plays a DAB recording through the simulated
// demodulator driver to the enscan library and prints the MCI.
#include <string>
#include <vector>

#include "cli.h"
#include "scan_run.h"
#include "std_streams.h"
#include "watch_run.h"

namespace {

int RunRequest(const CliRequest &request, StdStreams &streams) {
    switch (request.action) {
    case CliAction::Help:
        PrepareStandardStreams(false);
        streams.WriteOutput(HelpText());
        return kExitComplete;
    case CliAction::Version:
        PrepareStandardStreams(false);
        streams.WriteOutput(VersionText());
        return kExitComplete;
    case CliAction::UsageError:
        PrepareStandardStreams(false);
        streams.WriteError("enscan: " + request.error + "\n");
        return kExitUsage;
    case CliAction::Watch:
        PrepareStandardStreams(request.watch.trace);
        return RunWatchCommand(request.watch, streams);
    case CliAction::Scan:
        break;
    }
    PrepareStandardStreams(request.options.trace);
    return RunScanCommand(request.options, streams);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CliRequest request = ParseCommandLine(args);
    StdStreams streams;
    const int status = RunRequest(request, streams);
    // A report that did not reach standard output is a failed run.
    if (std::string failure = streams.OutputFailure(); !failure.empty()) {
        streams.WriteError(failure);
        return kExitFailure;
    }
    return status;
}
