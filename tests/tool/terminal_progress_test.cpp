// The progress lines that scan and bandscan keep on standard error when it
// is a terminal: rewritten in place with a carriage return (the one control
// character the tool writes itself), cleared at the end, and the report on
// standard output as always. POSIX only: the test needs a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/rtl_tcp_server.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;
using namespace tool_process;

#if defined(_WIN32)
TEST(TerminalProgress, NeedsAPseudoTerminal) { GTEST_SKIP() << "no pseudo-terminal on Windows"; }
#else
namespace {

const std::string kSharedRadio = ENSCAN_SHARED_RADIO_DIR;

} // namespace

TEST(TerminalProgress, ScanCountsTheFibsAndClearsItsLine) {
    const std::string recording = std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic";
    // At broadcast pace the run lasts longer than the tool's 50 ms between
    // updates, however busy the machine.
    const ToolRun run = RunEnscanWithErrorOnATerminal({"scan", recording, "--pace", "realtime", "--count", "60"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, RunEnscan("scan " + Quote(recording) + " --pace realtime --count 60").out);
    // Nothing but progress lines, each over the last, then the line blanked.
    const std::regex shown("(\\renscan: [0-9]+/60 FIBs delivered, [0-9]+\\.[0-9]/10\\.0 s *)+\\r *\\r");
    EXPECT_TRUE(std::regex_match(run.err, shown)) << ::testing::PrintToString(run.err);
}

TEST(TerminalProgress, BandscanNamesEachChannelAndClearsItsLine) {
    if (!fs::exists(kSharedRadio + "/basic.cu8")) GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    rtl_tcp_test::RtlTcpServer server;
    const std::string iq = ReadFile(kSharedRadio + "/basic.cu8");
    server.Place(227360000, {iq.begin(), iq.end()}); // 12C
    const ToolRun run = RunEnscanWithErrorOnATerminal({"bandscan", server.Address(), "--channels", "5A,12C,13F"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nBand scan: 1 ensemble on 3 channels (12C)\n"), std::string::npos) << run.out;
    const std::string first = "\rbandscan: 5A (174.928 MHz), channel 1 of 3, 0 ensembles found";
    const std::string second = "\rbandscan: 12C (227.360 MHz), channel 2 of 3, 0 ensembles found";
    const std::string third = "\rbandscan: 13F (239.200 MHz), channel 3 of 3, 1 ensemble found";
    // A shorter line covers what was left of the longer one before it.
    const std::string covered(second.size() - third.size(), ' ');
    const std::string blank(third.size() - 1, ' ');
    EXPECT_EQ(run.err, first + second + third + covered + "\r" + blank + "\r");
}
#endif
