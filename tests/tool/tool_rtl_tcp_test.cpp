// The tool on a tuner, run as a user runs it, against the local rtl_tcp test
// server: `scan rtl_tcp://... --channel 12C` shows the ensemble on air there
// exactly as its FIC does, tuned by channel or frequency with the gain and
// correction asked for; a server that is not rtl_tcp, says nothing, closes
// at once or is not there, an unknown channel, and a dongle that is not
// there: one line and status 2, within the time allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/rtl_tcp_server.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;
using namespace tool_process;
using Commands = std::vector<std::pair<int, uint32_t>>;
using rtl_tcp_test::Behaviour;
using rtl_tcp_test::RtlTcpServer;
using rtl_tcp_test::ServerOptions;

namespace {

const std::string kSharedRadio = ENSCAN_SHARED_RADIO_DIR;
constexpr uint32_t k12C = 227360000;
constexpr uint32_t k11D = 222064000;

rtl_tcp_test::Bytes Load(const std::string &path) {
    const std::string bytes = ReadFile(path);
    return {bytes.begin(), bytes.end()};
}

// The report without what only a radio source has: its name in the first
// line and the input's and signal's lines; and without the date and time,
// which is the first the run heard (a tuner joins the broadcast where it is,
// not where the recording of it begins).
std::string EnsembleOnly(std::string table) {
    table = std::regex_replace(table, std::regex("^MCI of [^,]*,"), "MCI of X,");
    table = std::regex_replace(table, std::regex("\n  Date and time [^\n]*"), "");
    // The clusters no service lists are those of the FIBs the run read, and
    // a tuner joins the broadcast where it is, not where the file begins.
    table = std::regex_replace(
        table, std::regex("\n\nAnnouncement switching \\(FIG 0/19\\) of clusters no service lists\n(  [^\n]*\n)*"), "\n");
    table = std::regex_replace(table, std::regex("\nInput: [^\n]*\n(Skipped: [^\n]*\n)?"), "\n");
    table = std::regex_replace(table, std::regex("\nSignal: [^\n]*\nFrames: [^\n]*\n"), "\n");
    while (!table.empty() && table.back() == '\n') table.pop_back();
    return table;
}

bool OneLine(const std::string &text) { return !text.empty() && text.find('\n') == text.size() - 1; }

} // namespace

TEST(ToolRtlTcp, ScanShowsTheEnsembleOnTheChannelTuned) {
    if (!fs::exists(kSharedRadio + "/basic.cu8") || !fs::exists(kSharedRadio + "/announce.cu8"))
        GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    RtlTcpServer server;
    server.Place(k12C, Load(kSharedRadio + "/basic.cu8"));
    server.Place(k11D, Load(kSharedRadio + "/announce.cu8"));
    const std::string source = server.Address();

    const struct {
        const char *what;
        std::string args;
        const char *fic;
    } cases[] = {
        {"12C", "--channel 12C", "basic.fic"},
        {"11d", "--channel 11d --gain 30.5 --ppm -12", "announce.fic"},
        {"frequency", "--frequency 227.36MHz", "basic.fic"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun truth = RunEnscan("scan " + Quote(kSharedRadio + "/" + c.fic));
        const ToolRun run = RunEnscan("scan " + source + " " + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(EnsembleOnly(run.out), EnsembleOnly(truth.out));
        EXPECT_NE(run.out.find("MCI of " + source + ","), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nSignal: mode "), std::string::npos) << run.out;
    }
    // What the tool asked of the server, in the last run's order; the second run's gain and correction.
    Commands commands;
    for (const auto &c : server.Commands()) commands.emplace_back(c.command, c.value);
    const Commands secondRun = {
        {0x02, 2048000u}, {0x05, 0xfffffff4u}, {0x01, k11D}, {0x03, 1u}, {0x04, 305u}, {0x08, 0u}};
    ASSERT_EQ(commands.size(), 16u); // 5 + 6 + 5: automatic gain sends no gain value
    EXPECT_EQ(Commands(commands.begin() + 5, commands.begin() + 11), secondRun);
    EXPECT_EQ(commands[2], (std::pair<int, uint32_t>{0x01, k12C}));
    EXPECT_EQ(commands[13], (std::pair<int, uint32_t>{0x01, k12C}));
    EXPECT_EQ(server.Connections(), 3);
}

// A watch on a tuner: its first run printed as scan prints the recording
// on air, then nothing over the runs after (the broadcast does not change).
TEST(ToolRtlTcp, WatchOnATunerLogsNothingAfterItsFirstReport) {
    if (!fs::exists(kSharedRadio + "/basic.cu8")) GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    RtlTcpServer server;
    server.Place(k12C, Load(kSharedRadio + "/basic.cu8"));
    const ToolRun truth = RunEnscan("scan " + Quote(kSharedRadio + "/basic.fic") + " --count 200");
    const ToolRun watch = RunEnscan("watch " + server.Address() + " --channel 12C --count 200 --runs 3");
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    EXPECT_EQ(watch.out.rfind("MCI of " + server.Address() + ", complete after 200 CRC-good FIBs\n", 0), 0u) << watch.out;
    EXPECT_EQ(EnsembleOnly(watch.out), EnsembleOnly(truth.out));
    EXPECT_EQ(watch.err, "") << watch.err;
}

TEST(ToolRtlTcp, ServersThatFailAreOneLineAndStatus2) {
    const struct {
        Behaviour behaviour;
        const char *says;
    } cases[] = {
        {Behaviour::kWrongGreeting, "is not an rtl_tcp server: its first bytes are 48545450"},
        {Behaviour::kSilent, "sent no rtl_tcp greeting within 800 ms"}, // of the 1000 allowed
        {Behaviour::kCloseAtOnce, "closed the connection before its rtl_tcp greeting"},
    };
    for (const auto &c : cases) {
        ServerOptions options;
        options.behaviour = c.behaviour;
        RtlTcpServer server(options);
        const ToolRun run = RunEnscan("scan " + server.Address() + " --channel 12C --timeout 1000");
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_TRUE(OneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    uint16_t port = 0;
    {
        RtlTcpServer gone; // a port that was free a moment ago
        port = gone.Port();
    }
    const ToolRun nobody = RunEnscan("scan rtl_tcp://127.0.0.1:" + std::to_string(port) + " --timeout 1000");
    EXPECT_EQ(nobody.exitCode, 2);
    EXPECT_TRUE(OneLine(nobody.err)) << nobody.err;
    EXPECT_NE(nobody.err.find("cannot connect to 127.0.0.1:" + std::to_string(port)), std::string::npos) << nobody.err;
}

TEST(ToolRtlTcp, NoSignalOnTheChannelIsOneLine) {
    RtlTcpServer server; // noise everywhere
    const ToolRun run = RunEnscan("scan " + server.Address() + " --channel 5A --timeout 3000");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(OneLine(run.err)) << run.err;
    EXPECT_NE(run.err.find("no DAB signal"), std::string::npos) << run.err;
}

TEST(ToolRtlTcp, TuningOptionsRefusedInOneLine) {
    const struct {
        const char *args;
        const char *says;
    } cases[] = {
        {"--channel 14X", "unknown channel '14X' (the channels are 5A 5B"},
        {"--frequency 227,36M", "--frequency is a frequency such as 227.360M"},
        {"--gain loud", "--gain is auto or a gain in dB"},
        {"--gain 100.5", "--gain is auto or a gain in dB"},
        {"--ppm 1.5", "--ppm is a whole number of ppm"},
        {"--ppm 5000", "--ppm is a whole number of ppm"},
    };
    for (const auto &c : cases) {
        const ToolRun run = RunEnscan(std::string("scan rtl_tcp://127.0.0.1:1 ") + c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_TRUE(OneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(ToolRtlTcp, DongleThatIsNotThereIsOneLine) {
    const ToolRun run = RunEnscan("scan rtlsdr://0 --channel 12C");
    if (run.exitCode == 0) GTEST_SKIP() << "an RTL-SDR dongle with a DAB signal is here";
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(OneLine(run.err)) << run.err;
    const bool noLibrary = run.err.find("needs the RTL-SDR library") != std::string::npos;
    const bool noDongle = run.err.find("no RTL-SDR dongle is connected") != std::string::npos;
    EXPECT_TRUE(noLibrary || noDongle) << run.err;
}

// The SDK's tuning sample (examples/tune.c) on the test server: tuned to the
// channel named, it lists the ensemble there; an unknown channel is refused.
TEST(TuneSample, ScansTheChannelItIsTunedTo) {
    if (!fs::exists(kSharedRadio + "/basic.cu8")) GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    RtlTcpServer server;
    server.Place(k12C, Load(kSharedRadio + "/basic.cu8"));
#if defined(_WIN32)
    const std::string sample = Native(std::string(ENSCAN_TEST_BIN_DIR) + "/tune.exe");
#else
    const std::string sample = std::string(ENSCAN_TEST_BIN_DIR) + "/tune";
#endif
    const ToolRun run = RunProgram(sample, server.Address() + " 12C");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("channel 12C, 227.360 MHz: ensemble 0x4FFE"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("service 0x4A01 \"Radio Z"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mode 1, SNR "), std::string::npos) << run.out;

    const ToolRun unknown = RunProgram(sample, server.Address() + " 14X");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("14X is no DAB channel"), std::string::npos) << unknown.err;
}
