// The end of the input ends the run: a cut recording, a cut standard input
// and a TCP source that closes, each before the count is reached, end with
// one line and exit status 4, in scan and in watch; a completed run whose
// report lists missing items exits 5 under --require-complete.
#include <gtest/gtest.h>

#include <string>

#include "driver/damaged_input.h"
#include "driver/net_test_support.h"
#include "support/tool_process.h"
#include "tool/json_check.h"

namespace {

using namespace tool_process;

// The first fibs FIBs of basic.fic, as a file of its own.
std::string CutFic(unsigned fibs) {
    const driver_test::Bytes all = driver_test::ReadFile(driver_test::CorpusPath("basic.fic"));
    const std::filesystem::path path = ScratchDir() / ("cut" + std::to_string(fibs) + ".fic");
    WriteFile(path, driver_test::Bytes(all.begin(), all.begin() + fibs * 32));
    return path.string();
}

const std::string kEnded100 =
    "enscan: the input ended after 100 FIBs, 100 of them CRC-good, before the count of 480 CRC-good FIBs; no MCI was "
    "handed out\n";

TEST(InputEnd, ACutRecordingEndsTheRunWithStatus4) {
    const std::string path = CutFic(100);
    struct Case {
        std::string args;
        std::string stdinFile;
    };
    const Case cases[] = {
        {"scan " + Quote(path), ""},
        {"scan " + Quote(path) + " --pace realtime", ""},
        {"scan -", path},
    };
    for (const Case &c : cases) {
        const ToolRun run = RunEnscan(c.args, c.stdinFile);
        EXPECT_EQ(run.exitCode, 4) << c.args << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.args;
        EXPECT_EQ(run.err, kEnded100) << c.args;
    }
    const ToolRun json = RunEnscan("scan " + Quote(path) + " --format json");
    EXPECT_EQ(json.exitCode, 4);
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"outcome\": \"recording_ended\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"fibs_delivered\": 100,"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"mci\": null"), std::string::npos) << json.out;

    // A watch in which no run completed ends as the scan does.
    const ToolRun watch = RunEnscan("watch " + Quote(path));
    EXPECT_EQ(watch.exitCode, 4) << watch.err;
    EXPECT_EQ(watch.err, "enscan: the input ended after 100 FIBs, 100 of them CRC-good, before a run reached its count of 480 CRC-good "
                         "FIBs; no run completed\n");
}

TEST(InputEnd, ATcpSourceThatClosesEndsTheRunWithStatus4) {
    // 100 ETI frames of mode I: 300 FIBs, then the server closes.
    const driver_test::Bytes eti = driver_test::ReadFile(driver_test::CorpusPath("basic.eti"));
    net_test::TcpServer server(driver_test::Bytes(eti.begin(), eti.begin() + 100 * 6144));
    const ToolRun run = RunEnscan("scan " + server.Address());
    EXPECT_EQ(run.exitCode, 4) << run.err;
    EXPECT_EQ(run.err,
              "enscan: the input ended after 300 FIBs, 300 of them CRC-good, before the count of 480 CRC-good FIBs; no MCI "
              "was handed out\n");
}

TEST(InputEnd, RequireCompleteTellsAReportWithMissingItemsApart) {
    const std::string data = Quote(driver_test::CorpusPath("data.fic"));
    const ToolRun plain = RunEnscan("scan " + data + " --count 50");
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("Missing: the ensemble label"), std::string::npos) << plain.out;
    const ToolRun strict = RunEnscan("scan " + data + " --count 50 --require-complete");
    EXPECT_EQ(strict.exitCode, 5) << strict.err;
    EXPECT_EQ(strict.out, plain.out) << "the report is the same";
    EXPECT_EQ(strict.err, "enscan: the run completed, but its report lists missing items (--require-complete)\n");
    const ToolRun complete = RunEnscan("scan " + data + " --require-complete");
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    EXPECT_NE(complete.out.find("Missing: nothing."), std::string::npos) << complete.out;
}

} // namespace
