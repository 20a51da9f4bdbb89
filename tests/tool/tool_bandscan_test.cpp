// `enscan bandscan` against the local rtl_tcp server with two ensembles on
// air in Band III: exactly those two are reported, each as its FIC shows
// it, in the table and in one JSON document; nothing on the empty
// channels; a source that is no tuner, a bad channel list and a server
// that is not rtl_tcp: one line and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/mini_json.h"
#include "support/rtl_tcp_server.h"
#include "support/tool_process.h"
#include "tool/json_check.h"

namespace fs = std::filesystem;
using namespace tool_process;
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

// The ensemble and its services as the table shows them: the lines from
// "Ensemble" to "Missing", without the date and time (the first the run
// heard, wherever the tuner joined the broadcast).
std::string EnsembleLines(const std::string &table, size_t from = 0) {
    const size_t start = table.find("\nEnsemble ", from);
    const size_t end = table.find("\nMissing:", start);
    if (start == std::string::npos || end == std::string::npos) return {};
    const std::string part = std::regex_replace(table.substr(start, end - start), std::regex("\n  Date and time [^\n]*"), "");
    // The clusters no service lists are those of the FIBs the run read, and
    // a tuner joins the broadcast where it is, not where the file begins.
    return std::regex_replace(
        part, std::regex("\n\nAnnouncement switching \\(FIG 0/19\\) of clusters no service lists\n(  [^\n]*\n)*"), "\n");
}

bool OneLine(const std::string &text) { return !text.empty() && text.find('\n') == text.size() - 1; }

} // namespace

TEST(ToolBandscan, FindsExactlyTheEnsemblesOnAir) {
    if (!fs::exists(kSharedRadio + "/basic.cu8") || !fs::exists(kSharedRadio + "/announce.cu8"))
        GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    RtlTcpServer server;
    server.Place(k12C, Load(kSharedRadio + "/basic.cu8"));
    server.Place(k11D, Load(kSharedRadio + "/announce.cu8"));

    const ToolRun run = RunEnscan("bandscan " + server.Address());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\nBand scan: 2 ensembles on 38 channels (11D, 12C)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nSuggested --ppm 0 "), std::string::npos) << run.out;
    const size_t at11D = run.out.find("Channel 11D, 222.064 MHz: ensemble 0xC0FE  Terre-Neuve Nord, mode II, SNR ");
    const size_t at12C = run.out.find("Channel 12C, 227.360 MHz: ensemble 0x4FFE  B\xC3\xA4sic Ensemble, mode I, SNR ");
    ASSERT_NE(at11D, std::string::npos) << run.out;
    ASSERT_NE(at12C, std::string::npos) << run.out;
    EXPECT_LT(at11D, at12C); // in the order of the raster
    size_t channelsReported = 0;
    for (size_t at = run.out.find("Channel "); at != std::string::npos; at = run.out.find("\nChannel ", at + 1))
        ++channelsReported;
    EXPECT_EQ(channelsReported, 2u);

    // Each ensemble with its services and labels exactly as its FIC shows them.
    const ToolRun basic = RunEnscan("scan " + Quote(kSharedRadio + "/basic.fic"));
    const ToolRun announce = RunEnscan("scan " + Quote(kSharedRadio + "/announce.fic"));
    EXPECT_EQ(EnsembleLines(run.out, at11D), EnsembleLines(announce.out));
    EXPECT_EQ(EnsembleLines(run.out, at12C), EnsembleLines(basic.out));

    // Every Band III channel tuned once, in order, one connection each.
    std::vector<uint32_t> tuned;
    for (const auto &c : server.Commands())
        if (c.command == 0x01) tuned.push_back(c.value);
    ASSERT_EQ(tuned.size(), 38u);
    EXPECT_EQ(tuned.front(), 174928000u);
    EXPECT_EQ(tuned.back(), 239200000u);
    EXPECT_TRUE(std::is_sorted(tuned.begin(), tuned.end()));
    EXPECT_EQ(server.Connections(), 38);

    const ToolRun json = RunEnscan("bandscan " + server.Address() + " --channels 11D,12C,5A --format json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"channels\": [\"11D\", \"12C\", \"5A\"]"), std::string::npos) << json.out;
    const mini_json::Value doc = mini_json::Parser(json.out).Parse();
    const mini_json::Value &ensembles = doc["bandscan"]["ensembles"];
    ASSERT_EQ(ensembles.size(), 2u) << json.out; // nothing on 5A
    EXPECT_EQ(ensembles[0]["channel"].text, "11D");
    EXPECT_EQ(ensembles[0]["frequency_hz"].Int(), 222064000);
    EXPECT_EQ(ensembles[0]["eid"].text, "0xC0FE");
    EXPECT_EQ(ensembles[0]["label"].text, "Terre-Neuve Nord");
    EXPECT_EQ(ensembles[0]["mode"].Int(), 2);
    EXPECT_EQ(ensembles[0]["scan"]["mci"]["EId"].Hex(), 0xC0FEu); // the channel's own scan document, embedded
    EXPECT_EQ(ensembles[1]["channel"].text, "12C");
    EXPECT_EQ(ensembles[1]["frequency_hz"].Int(), 227360000);
    EXPECT_EQ(ensembles[1]["eid"].text, "0x4FFE");
    EXPECT_EQ(ensembles[1]["scan"]["run"]["outcome"].text, "complete");
    EXPECT_EQ(doc["bandscan"]["suggested_ppm"].Int(), 0);
    EXPECT_EQ(doc["bandscan"]["suggested_ppm"].kind, mini_json::Value::Number);
}

TEST(ToolBandscan, EmptyChannelsReportNothing) {
    RtlTcpServer server; // noise everywhere
    const ToolRun run = RunEnscan("bandscan " + server.Address() + " --channels 5A-5D,LA");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Band scan: 0 ensembles on 5 channels\n");
    const ToolRun json = RunEnscan("bandscan " + server.Address() + " --channels 5A --format json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"ensembles\": []"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"suggested_ppm\": null"), std::string::npos) << json.out;
}

TEST(ToolBandscan, RefusedInOneLine) {
    ServerOptions options;
    options.behaviour = Behaviour::kWrongGreeting;
    RtlTcpServer notRtlTcp(options);
    const struct {
        std::string args;
        const char *says;
    } cases[] = {
        {"bandscan " + Quote(kSharedRadio + "/basic.cu8"), "bandscan needs a tuner"},
        {"bandscan", "bandscan needs a tuner"},
        {"bandscan rtl_tcp://127.0.0.1:1 --channels 13F-5A", "range 13F-5A runs backwards"},
        {"bandscan rtl_tcp://127.0.0.1:1 --channels 12C,14X", "unknown channel '14X'"},
        {"bandscan rtl_tcp://127.0.0.1:1 --channels 12C,", "empty item"},
        {"bandscan " + notRtlTcp.Address() + " --timeout 2000", "is not an rtl_tcp server"},
    };
    for (const auto &c : cases) {
        const ToolRun run = RunEnscan(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args;
        EXPECT_TRUE(OneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}
