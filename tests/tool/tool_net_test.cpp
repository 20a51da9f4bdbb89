// The built enscan executable on network sources served from this test on
// 127.0.0.1 (and ::1): EDI and ETI-NI from a TCP server, EDI over UDP as PFT
// fragments with three of sixteen lost and the rest reordered. Each gives
// the table of the recording's file; damaged input is accounted as for a
// file; a source that gives nothing ends with one line and exit status 2
// within the timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "driver/damaged_input.h"
#include "driver/net_test_support.h"
#include "driver/pft_test_support.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

std::string Corpus(const std::string &name) { return Native(driver_test::CorpusPath(name)); }

// The table without its first line (which names the source) and, for a
// source joined at a moment of its own, without the date and time.
std::string Body(const std::string &table, bool dropTime = false) {
    std::istringstream in(table);
    std::string line, body;
    std::getline(in, line);
    while (std::getline(in, line))
        if (!dropTime || line.find("Date and time") == std::string::npos) body += line + "\n";
    return body;
}

TEST(ToolNet, TcpServerGivesTheTableOfTheRecording) {
    struct Case {
        const char *served;
        const char *file;
    };
    // basic.edi carries the first 720 FIBs of basic-edi.fic, basic.eti the
    // first 624 of basic.fic.
    const Case cases[] = {{"basic.edi", "basic-edi.fic"}, {"basic.eti", "basic.fic"}};
    for (const Case &c : cases) {
        net_test::TcpServer server(driver_test::ReadFile(driver_test::CorpusPath(c.served)));
        const ToolRun net = RunEnscan("scan " + server.Address() + " --count 480 --pace fast");
        const ToolRun file = RunEnscan("scan \"" + Corpus(c.file) + "\" --count 480 --pace fast");
        ASSERT_EQ(net.exitCode, 0) << c.served << ": " << net.err;
        EXPECT_EQ(net.out.substr(0, net.out.find('\n')),
                  "MCI of " + server.Address() + ", complete after 480 CRC-good FIBs");
        EXPECT_EQ(Body(net.out), Body(file.out)) << c.served;
        EXPECT_EQ(net.err, "") << c.served;
    }
}

// A network source cannot be read twice: its FIBs are read as they come,
// and the table has the clusters that no service lists (announce.fic's
// alarm) and the census of the file's run.
TEST(ToolNet, TcpSourceGivesTheFigCensusOfTheRecording) {
    net_test::TcpServer server(driver_test::ReadFile(driver_test::CorpusPath("announce.fic")));
    const ToolRun net = RunEnscan("scan " + server.Address() + " --count 480 --pace fast --figs");
    const ToolRun file = RunEnscan("scan \"" + Corpus("announce.fic") + "\" --count 480 --pace fast --figs");
    ASSERT_EQ(net.exitCode, 0) << net.err;
    EXPECT_NE(net.out.find("\nAnnouncement switching (FIG 0/19) of clusters no service lists\n"), std::string::npos)
        << net.out;
    EXPECT_NE(net.out.find("\nFIGs in the 480 FIBs of the run "), std::string::npos) << net.out;
    EXPECT_EQ(Body(net.out), Body(file.out));
}

TEST(ToolNet, Ipv6TcpServerGivesTheTableOfTheRecording) {
    if (!net_test::HaveIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback (::1) to listen on here";
    net_test::TcpServer server(driver_test::ReadFile(driver_test::CorpusPath("basic.edi")), 0, true);
    const ToolRun net = RunEnscan("scan " + server.Address() + " --count 480 --pace fast");
    const ToolRun file = RunEnscan("scan \"" + Corpus("basic-edi.fic") + "\" --count 480 --pace fast");
    ASSERT_EQ(net.exitCode, 0) << net.err;
    EXPECT_EQ(net.out.substr(0, net.out.find('\n')), "MCI of " + server.Address() + ", complete after 480 CRC-good FIBs");
    EXPECT_EQ(Body(net.out), Body(file.out));
}

// A number of run.input in a JSON report (-1 when it is not there).
long long InputField(const std::string &json, const std::string &key) {
    std::smatch m;
    if (!std::regex_search(json, m, std::regex("\"" + key + "\": ([0-9]+)"))) return -1;
    return std::stoll(m[1]);
}

TEST(ToolNet, UdpPftWithLostFragmentsGivesTheTableOfTheRecording) {
    const uint16_t port = net_test::FreeUdpPort();
    net_test::UdpSender sender(pft_test::DamagedRecording(), port, 0, true);
    const ToolRun net = RunEnscan("scan udp://127.0.0.1:" + std::to_string(port) + " --count 480 --pace fast");
    const ToolRun file = RunEnscan("scan \"" + Corpus("basic-pft.fic") + "\" --count 480 --pace fast");
    ASSERT_EQ(net.exitCode, 0) << net.err;
    // A packet cut by joining the stream mid-packet may be told as lost in
    // the closing lines; the ensemble is the recording's.
    const std::string body = Body(net.out, true);
    EXPECT_EQ(body.substr(0, std::min(body.find("\nInput: "), body.find("\nLink: "))), Body(file.out, true));
    // What the link lost and Reed-Solomon repaired, in the closing lines and in run.input.
    EXPECT_NE(net.out.find("\nLink: "), std::string::npos) << net.out;
    const ToolRun json = RunEnscan("scan udp://127.0.0.1:" + std::to_string(port) + " --count 480 --pace fast --format json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_GT(InputField(json.out, "pft_fragments"), 0) << json.out;
    EXPECT_GT(InputField(json.out, "pft_fragments_lost"), 0) << json.out;
    EXPECT_GT(InputField(json.out, "packets_rebuilt"), 0) << json.out;
}


// The table's line of what the framing skipped (empty when there is none).
std::string SkippedLine(const std::string &table) {
    const size_t at = table.find("\nSkipped: ");
    return at == std::string::npos ? std::string() : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
}

TEST(ToolNet, NetworkSourcesSayWhatTheySkipped) {
    using namespace damaged_input;
    {
        // ETI-NI over TCP with bytes before the first frame and four damaged
        // frames: the account of the file of the same bytes.
        const Bytes fic = driver_test::ReadFile(driver_test::CorpusPath("basic.fic"));
        const Bytes eti = EtiAround(Prefix(fic, 600 * kFib), Prefix(driver_test::ReadFile(driver_test::CorpusPath("basic.eti")), kFrame));
        const size_t broken[4] = {10, 20, 30, 40};
        const Bytes served = Cat(Garbage(1000), WithFourBrokenFrames(eti, broken));
        const fs::path path = ScratchDir() / "net-skips.eti";
        WriteFile(path, served);
        const ToolRun fileTable = RunEnscan("scan " + Quote(path) + " --count 480");
        const ToolRun fileJson = RunEnscan("scan " + Quote(path) + " --count 480 --format json");
        fs::remove(path);
        net_test::TcpServer tableServer(served), jsonServer(served);
        const ToolRun netTable = RunEnscan("scan " + tableServer.Address() + " --count 480");
        const ToolRun netJson = RunEnscan("scan " + jsonServer.Address() + " --count 480 --format json");
        ASSERT_EQ(fileTable.exitCode, 0) << fileTable.err;
        ASSERT_EQ(netTable.exitCode, 0) << netTable.err;
        ASSERT_EQ(netJson.exitCode, 0) << netJson.err;
        EXPECT_NE(SkippedLine(fileTable.out).find("Skipped: 4 damaged frames, 25576 bytes in all"), std::string::npos)
            << fileTable.out;
        EXPECT_EQ(SkippedLine(netTable.out), SkippedLine(fileTable.out)) << netTable.out;
        EXPECT_NE(netTable.out.find("\nInput: ETI-NI, "), std::string::npos) << netTable.out;
        for (const char *key : {"damaged_skipped", "bytes_skipped", "resynchronisations", "tail_bytes"})
            EXPECT_EQ(InputField(netJson.out, key), InputField(fileJson.out, key)) << key;
        EXPECT_GT(InputField(netJson.out, "frames_used"), 160) << netJson.out;
    }
    {
        // EDI over UDP with damaged AF packets and datagrams that are no EDI,
        // sent over and over (the tool joins at a moment of its own).
        std::vector<Bytes> datagrams = net_test::AfPackets(driver_test::ReadFile(driver_test::CorpusPath("basic.edi")));
        for (size_t i = 20; i < datagrams.size(); i += 40) datagrams[i].back() ^= 0x01; // their CRC
        for (size_t i = datagrams.size() - 30; i > 30; i -= 40)
            datagrams.insert(datagrams.begin() + static_cast<ptrdiff_t>(i), Bytes(100, 0x41));
        const uint16_t port = net_test::FreeUdpPort();
        net_test::UdpSender sender(datagrams, port, 0, true);
        const std::string address = "udp://127.0.0.1:" + std::to_string(port);
        const ToolRun table = RunEnscan("scan " + address + " --count 480");
        const ToolRun json = RunEnscan("scan " + address + " --count 480 --format json");
        ASSERT_EQ(table.exitCode, 0) << table.err;
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_NE(SkippedLine(table.out).find(" damaged frame"), std::string::npos) << table.out;
        EXPECT_NE(table.out.find("\nInput: EDI AF, "), std::string::npos) << table.out;
        EXPECT_GE(InputField(json.out, "damaged_skipped"), 1) << json.out;
        EXPECT_GE(InputField(json.out, "bytes_skipped"), 100) << json.out;
        EXPECT_GE(InputField(json.out, "frames_used"), 160) << json.out;
        EXPECT_EQ(InputField(json.out, "resynchronisations"), 0) << json.out;
    }
}

TEST(ToolNet, SourcesThatGiveNothingEndWithOneLineAndStatus2) {
    uint16_t closedPort;
    { closedPort = net_test::TcpServer(driver_test::Bytes()).Port(); }
    const uint16_t quietPort = net_test::FreeUdpPort();
    net_test::TcpServer noisy(driver_test::Bytes(5000, 0x55)); // a little noise, then the end
    struct Case {
        std::string address;
        std::string says;
    };
    const Case cases[] = {
        {"tcp://127.0.0.1:" + std::to_string(closedPort), "cannot connect to 127.0.0.1:"},
        {"udp://127.0.0.1:" + std::to_string(quietPort), "nothing arrived within 500 ms"},
        {"tcp://127.0.0.1", "expected tcp://HOST:PORT"},
        {noisy.Address(), "neither EDI nor ETI-NI: no ETI-NI frame (frame sync and header CRC), EDI AF packet, pcap "
                          "capture or run of FIBs with good CRCs in its 5000 bytes"},
    };
    for (const Case &c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = RunEnscan("scan " + c.address + " --timeout 500");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.address;
        EXPECT_EQ(run.exitCode, 2) << c.address;
        EXPECT_EQ(run.out, "") << c.address;
        EXPECT_EQ(run.err.rfind("enscan: " + c.address + ": ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

} // namespace
