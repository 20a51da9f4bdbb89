// A watch on a network source whose server closes the connection: the
// runs go on while the FIBs come, and when they stop the watch ends with
// exit 0 after its last run and names the source that ended.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "driver/driver_support.h"
#include "driver/net_test_support.h"
#include "std_streams.h"
#include "support/stdout_capture.h"
#include "watch_run.h"

namespace {

TEST(WatchNetwork, ServerClosingEndsTheWatchAfterItsLastRun) {
    // basic.edi carries 720 FIBs: three runs of 200.
    net_test::TcpServer server(driver_test::ReadFile(driver_test::CorpusPath("basic.edi")));
    WatchOptions options;
    options.source = server.Address();
    options.count = 200;

    int exitCode = -1;
    std::string out, err;
    {
        StdoutCapture outCapture(stdout);
        StdoutCapture errCapture(stderr);
        StdStreams streams;
        exitCode = RunWatchCommand(options, streams);
        out = outCapture.Text();
        err = errCapture.Text();
    }
    EXPECT_EQ(exitCode, 0) << err;
    EXPECT_EQ(out.substr(0, out.find('\n')), "MCI of " + server.Address() + ", complete after 200 CRC-good FIBs");
    // The basic ensemble does not change: no line after the baseline.
    EXPECT_EQ(out.find("\nFIB "), std::string::npos) << out;
    EXPECT_TRUE(std::regex_match(err, std::regex("enscan: " + server.Address() +
                                                 " ended; the watch stops after [1-3] runs? \\([1-3] complete\\) "
                                                 "over 720 FIBs\n")))
        << err;
}

} // namespace
