// The built enscan executable, run as a user runs it: the reports of the
// corpus recordings against the golden files (shared by the native and the
// Windows build), bad input and usage errors, standard input, pace and the
// separation of the library's own output from the report.
//
// ENSCAN_UPDATE_GOLDEN=1 rewrites the golden files from the current output;
// review every change by hand against the corpus JSON before keeping it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <enscan.h>

#include "driver/damaged_input.h"
#include "support/tool_process.h"
#include "tool/json_check.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

const std::string kDataDir = ENSCAN_TEST_DATA_DIR;

std::string Corpus(const std::string &name) { return Native(kDataDir + "/corpus/" + name); }

fs::path GoldenPath(const std::string &name) { return fs::path(kDataDir) / "golden" / name; }

// Values that differ from run to run or from version to version.
std::string Normalise(std::string text) {
    text = std::regex_replace(text, std::regex("\"fibs_delivered\": [0-9]+"), "\"fibs_delivered\": N");
    text = std::regex_replace(text, std::regex("\"library_version\": \"[^\"]*\""), "\"library_version\": \"V\"");
    return text;
}

bool UpdatingGoldens() {
    const char *flag = std::getenv("ENSCAN_UPDATE_GOLDEN");
    return flag != nullptr && std::string(flag) == "1";
}

void ExpectMatchesGolden(const std::string &actual, const std::string &goldenName) {
    fs::path golden = GoldenPath(goldenName);
    if (UpdatingGoldens()) {
        WriteFile(golden, actual);
        return;
    }
    ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with ENSCAN_UPDATE_GOLDEN=1 and review it";
    EXPECT_EQ(Normalise(actual), Normalise(ReadFile(golden))) << "differs from " << golden;
}

struct GoldenCase {
    const char *recording;
    const char *args;
    const char *golden;
};

class GoldenReport : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenReport, MatchesTheReviewedOutput) {
    const GoldenCase &c = GetParam();
    ToolRun run = RunEnscan("scan " + Quote(Corpus(c.recording)) + " " + c.args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing but the report may reach the streams";
    if (std::string(c.golden).find(".json") != std::string::npos) {
        EXPECT_TRUE(JsonSyntaxCheck::Valid(run.out));
    }
    ExpectMatchesGolden(run.out, c.golden);
}

// A fixed count: the run starts at the recording's beginning, so the MCI
// (date and time included) is the same in every run.
INSTANTIATE_TEST_SUITE_P(
    Corpus, GoldenReport,
    ::testing::Values(GoldenCase{"basic.fic", "--count 480", "basic.fic.txt"},
                      GoldenCase{"basic.fic", "--count 480 --format json", "basic.fic.json"},
                      GoldenCase{"data.fic", "--count 480", "data.fic.txt"},
                      GoldenCase{"data.fic", "--count 480 --format json", "data.fic.json"},
                      GoldenCase{"announce.fic", "--count 480", "announce.fic.txt"},
                      GoldenCase{"announce.fic", "--count 480 --format json", "announce.fic.json"},
                      GoldenCase{"basic.eti", "--count 480", "basic.eti.txt"},
                      GoldenCase{"basic.eti", "--count 480 --format json", "basic.eti.json"},
                      // Too short for the data service labels: the summary says so.
                      GoldenCase{"data.fic", "--count 100", "data.fic.count100.txt"},
                      GoldenCase{"data.fic", "--count 100 --format json", "data.fic.count100.json"}),
    [](const ::testing::TestParamInfo<GoldenCase> &param) {
        std::string name = param.param.golden;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

std::string ReplaceFirstLine(const std::string &text, const std::string &line) {
    size_t end = text.find('\n');
    return line + (end == std::string::npos ? "" : text.substr(end));
}

TEST(ToolRun, EtiRecordingGivesTheTableOfItsFicStream) {
    // basic.eti carries the first 624 FIBs of basic.fic.
    ToolRun eti = RunEnscan("scan " + Quote(Corpus("basic.eti")) + " --count 480");
    ToolRun fic = RunEnscan("scan " + Quote(Corpus("basic.fic")) + " --count 480");
    ASSERT_EQ(eti.exitCode, 0) << eti.err;
    EXPECT_EQ(ReplaceFirstLine(eti.out, "x"), ReplaceFirstLine(fic.out, "x"));
}

TEST(ToolRun, StandardInputGivesTheTableOfTheFile) {
    ToolRun piped = RunEnscan("scan - --count 480", Corpus("basic.fic"));
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(piped.out.substr(0, piped.out.find('\n')), "MCI of -, complete after 480 CRC-good FIBs");
    EXPECT_EQ(ReplaceFirstLine(piped.out, "x"), ReplaceFirstLine(ReadFile(GoldenPath("basic.fic.txt")), "x"));
}

TEST(ToolRun, RealtimePaceGivesTheSameMciAsFastPace) {
    ToolRun realtime = RunEnscan("scan " + Quote(Corpus("announce.fic")) + " --count 96 --pace realtime");
    ToolRun fast = RunEnscan("scan " + Quote(Corpus("announce.fic")) + " --count 96 --pace fast");
    ASSERT_EQ(realtime.exitCode, 0) << realtime.err;
    EXPECT_EQ(realtime.out, fast.out);
}

TEST(ToolRun, TraceGoesToStandardErrorAndLeavesTheReportAlone) {
    ToolRun run = RunEnscan("scan " + Quote(Corpus("basic.fic")) + " --count 480 --trace");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectMatchesGolden(run.out, "basic.fic.txt");
    // The library's trace and its label lines, both on standard error.
    for (const char *needle : {" FIC INIT process OK !!", " KESTA DAB Middle ware initialize OK",
                               " Find label of EId=20478 is ", "Disable FIC!!", "FIC_DeInit OK"})
        EXPECT_NE(run.err.find(needle), std::string::npos) << needle;
    EXPECT_EQ(run.out.find("Find label"), std::string::npos);
}

TEST(ToolRun, TimedOutRunAsJson) {
    // More FIBs than half a second of broadcast brings.
    ToolRun run = RunEnscan("scan " + Quote(Corpus("basic.fic")) +
                            " --count 5000 --pace realtime --timeout 500 --format json");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(JsonSyntaxCheck::Valid(run.out)) << run.out;
    EXPECT_NE(run.out.find("\"get_mci_result\": 3"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"mci\": null"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("timed out after 500 ms with"), std::string::npos) << run.err;
}

TEST(ToolRun, HelpAndVersion) {
    ToolRun help = RunEnscan("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: enscan scan RECORDING", 0), 0u) << help.out;
    ToolRun version = RunEnscan("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find(std::string("enscan library ") + ENSCAN_VERSION_STRING), std::string::npos) << version.out;
}

// Deterministic bytes that are neither FIBs with a good CRC nor an ETI
// frame sync.
std::string Noise(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char &b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<char>(state >> 24);
    }
    bytes[1] = 0x00; // never an ETI sync word
    return bytes;
}

struct BadInput {
    const char *name;
    std::string args; // "@" stands for the prepared file
    int exitCode;
    std::vector<std::string> keyWords; // in standard error
    std::string standardInput = "";    // a file for standard input
};

class BadInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::path dir = ScratchDir();
        WriteFile(dir / "empty.fic", "");
        WriteFile(dir / "noise.fic", Noise(32 * 100));
        WriteFile(dir / "odd.bin", Noise(1000));
        WriteFile(dir / "part-of-a-frame.eti", ReadFile(Corpus("basic.eti")).substr(0, 1000));
        WriteFile(dir / "noise-5mb.bin", Noise(5 * 1024 * 1024));
    }
};

TEST_F(BadInputTest, ExitStatusAndMessage) {
    std::string dir = Native(ScratchDir());
    auto file = [&](const char *name) { return Quote(Native(ScratchDir() / name)); };
    std::vector<BadInput> cases = {
        {"missing file", "scan " + file("absent.fic"), 2, {"absent.fic", "cannot be opened"}},
        {"directory", "scan " + Quote(dir), 2, {"is a directory"}},
        {"empty file", "scan " + file("empty.fic"), 2, {"empty.fic", "empty"}},
        {"empty standard input", "scan -", 2, {"standard input", "empty"}},
        {"random bytes, whole FIBs", "scan " + file("noise.fic"), 2,
         {"noise.fic", "no ETI-NI frame", "EDI AF packet", "FIBs with good CRCs", "in its 3200 bytes"}},
        {"random bytes, part of a FIB", "scan " + file("odd.bin"), 2, {"odd.bin", "no ETI-NI frame"}},
        {"noise beyond the search limit", "scan " + file("noise-5mb.bin"), 2,
         {"noise-5mb.bin", "no ETI-NI frame", "in the first 4 MB"}},
        {"noise on standard input", "scan -", 2, {"standard input", "no ETI-NI frame", "in the first 4 MB"},
         Native(ScratchDir() / "noise-5mb.bin")},
        // Standard input that ends before the search limit: what came is named.
        {"short noise on standard input", "scan -", 2, {"standard input", "no ETI-NI frame", "in its 1000 bytes"},
         Native(ScratchDir() / "odd.bin")},
        {"part of an ETI frame", "scan " + file("part-of-a-frame.eti"), 2, {"part-of-a-frame.eti", "not one whole"}},
        {"unknown option", "scan " + file("noise.fic") + " --loud", 2, {"unknown option '--loud'"}},
        {"missing argument", "scan " + file("noise.fic") + " --timeout", 2, {"--timeout needs a value"}},
        {"count out of range", "scan " + file("noise.fic") + " --count 70000", 2, {"--count", "1 to 65535"}},
        {"bad format", "scan " + file("noise.fic") + " --format xml", 2, {"'table' or 'json'"}},
        {"no recording", "scan", 2, {"needs a recording"}},
        {"no command", "", 2, {"no command"}},
        {"unknown command", "play x", 2, {"unknown command 'play'"}},
    };
    for (const BadInput &c : cases) {
        ToolRun run = RunEnscan(c.args, c.standardInput);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": one line: " << run.err;
        EXPECT_EQ(run.err.rfind("enscan: ", 0), 0u) << c.name << ": " << run.err;
        for (const std::string &word : c.keyWords)
            EXPECT_NE(run.err.find(word), std::string::npos) << c.name << ": '" << word << "' not in: " << run.err;
    }
}

// A FIC stream written here, FIB by FIB with its CRC (EN 300 401 clause
// 5.2.1), so that the executable reports what the corpus does not carry:
// a Polish ensemble label in EBU Latin, and sub-channels that overlap and
// reach past CU 863.
class CraftedFic {
public:
    // One FIB of FIGs (each given as its data field, type in the header).
    void Fib(const std::vector<std::pair<unsigned, std::vector<uint8_t>>> &figs) {
        std::vector<uint8_t> fib;
        for (const auto &[type, data] : figs) {
            fib.push_back(static_cast<uint8_t>(type << 5 | data.size()));
            fib.insert(fib.end(), data.begin(), data.end());
        }
        if (fib.size() < 30) fib.push_back(0xFF); // end marker, then padding
        fib.resize(30, 0x00);
        uint16_t crc = 0xFFFF;
        for (uint8_t byte : fib) {
            crc ^= static_cast<uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
        crc = static_cast<uint16_t>(~crc);
        fib.push_back(static_cast<uint8_t>(crc >> 8));
        fib.push_back(static_cast<uint8_t>(crc));
        cycle_.insert(cycle_.end(), fib.begin(), fib.end());
    }
    std::string Repeated(unsigned times) const {
        std::string bytes;
        for (unsigned i = 0; i < times; ++i) bytes.append(cycle_.begin(), cycle_.end());
        return bytes;
    }

private:
    std::vector<uint8_t> cycle_;
};

std::vector<uint8_t> LabelFig(uint8_t extension, uint16_t id, std::vector<uint8_t> label, uint16_t flags) {
    std::vector<uint8_t> fig = {extension, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
    label.resize(16, ' ');
    fig.insert(fig.end(), label.begin(), label.end());
    fig.push_back(static_cast<uint8_t>(flags >> 8));
    fig.push_back(static_cast<uint8_t>(flags));
    return fig;
}

TEST(ToolRun, CentralEuropeanLabelsAndOverlappingSubChannels) {
    CraftedFic fic;
    fic.Fib({{0, {0x00, 0x3F, 0xF1, 0x00, 0x00}}, // FIG 0/0: EId 0x3FF1
             {0, {0x01,                            // FIG 0/1:
                  0x04, 0x00, 35,                  //   1 at CU 0, UEP index 35 (96 CUs)
                  0x08, 90, 0x88, 48,              //   2 at CU 90, EEP 3-A, 48 CUs
                  0x0F, 0x52, 0x80, 24}}});        //   3 at CU 850, EEP 1-A, 24 CUs
    fic.Fib({{0, {0x02,                            // FIG 0/2:
                  0x3A, 0x01, 0x02, 0x00, 0x06, 0x3F, 0x08, // 0x3A01 on 1 (primary) and 2
                  0x3A, 0x02, 0x01, 0x3F, 0x0E}}});         // 0x3A02 on 3
    fic.Fib({{1, LabelFig(0x00, 0x3FF1, {0x5E, 0x86, 'd', 0xFD, ' ', 'F', 'M'}, 0xF000)}});
    fic.Fib({{1, LabelFig(0x01, 0x3A01, {'K', 'r', 'a', 'k', 0x86, 'w', ' ', 0x60, 0xB2}, 0xFC00)}});
    fic.Fib({{1, LabelFig(0x01, 0x3A02, {'R', 'i', 'g', 'a', ' ', 0xAC, 0xBD, 0xBE, 0xBF}, 0xF000)}});
    fs::path recording = ScratchDir() / "lodz.fic";
    WriteFile(recording, fic.Repeated(50));

    ToolRun table = RunEnscan("scan " + Quote(Native(recording)) + " --count 96");
    ASSERT_EQ(table.exitCode, 0) << table.err;
    for (const char *line : {
             "Ensemble 0x3FF1  Łódź FM  (short: Łódź)",
             "Service 0x3A01  Kraków ĄĻ  (short: Kraków)",
             "Service 0x3A02  Riga Āēīū  (short: Riga)",
             "Capacity              152 of 864 CUs used, 712 free (CU 138-849), overlapping: sub-channels 1 and 2 in "
             "CU 90-95, past CU 863: sub-channel 3",
             "  CU 90-137           sub-channel 2, 48 CUs, overlaps sub-channel 1 in CU 90-95",
             "  CU 850-873          sub-channel 3, 24 CUs, 10 CUs past CU 863",
         })
        EXPECT_NE(table.out.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << table.out;

    ToolRun json = RunEnscan("scan " + Quote(Native(recording)) + " --count 96 --format json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out)) << json.out;
    for (const char *needle : {"\"EnsLabelText\": \"Łódź FM\"", "\"used\": 152", "\"free\": 712", "\"SubChIds\": [1, 2]",
                               "\"beyond_end\": 10"})
        EXPECT_NE(json.out.find(needle), std::string::npos) << needle;
}

// The table without what depends on where the run started (the heading,
// the date and time) and without the input lines: the ensemble, its
// services, components and labels.
std::string EnsembleOf(const std::string &table) {
    // The input's closing lines ("Input:", "Skipped:", an EDI link's "Link:") are the input's, not the ensemble's.
    std::string text = table.substr(0, std::min(table.find("\nInput: "), table.find("\nLink: ")));
    text = ReplaceFirstLine(text, "");
    return std::regex_replace(text, std::regex("\n  Date and time[^\n]*"), "");
}

std::string AsString(const damaged_input::Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

// Recordings as they come (a capture started mid-stream, cut off, with
// damaged frames or a slip) give the ensemble of the clean recording, from
// a file and from standard input, and say what was skipped.
TEST(ToolRun, DamagedRecordingsGiveTheEnsembleOfTheCleanOne) {
    using namespace damaged_input;
    const Bytes fic = driver_test::ReadFile(Corpus("basic.fic"));
    const Bytes eti = EtiAround(fic, Prefix(driver_test::ReadFile(Corpus("basic.eti")), kFrame));
    ASSERT_EQ(eti.size(), 2500 * kFrame);
    const size_t broken[4] = {10, 20, 30, 40};
    struct Case {
        const char *name;
        Bytes recording;
        std::string skipped; // in the table's closing lines (from a file)
        bool tail;           // a line about a cut tail on standard error
    };
    const Case cases[] = {
        {"eti-1000-bytes-before", Cat(Garbage(1000), eti), "Skipped: 0 damaged frames, 1000 bytes in all", false},
        {"eti-4-damaged-of-2500", WithFourBrokenFrames(eti, broken), "Skipped: 4 damaged frames, 24576 bytes", false},
        {"eti-cut-tail", Prefix(eti, eti.size() - 1000), "5144 bytes of an incomplete end left out", true},
        {"fic-13-stray-bytes", Cat(Garbage(13), fic), "Skipped: 0 damaged FIBs, 13 bytes in all", false},
        {"fic-5-byte-slip", WithSlip(fic, 100 * kFib + 11, 5), "27 bytes in all, 1 resynchronisation", false},
        {"fic-cut-tail", Prefix(fic, fic.size() - 7), "25 bytes of an incomplete end left out", true},
    };
    ToolRun clean = RunEnscan("scan " + Quote(Corpus("basic.fic")) + " --count 480");
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    const std::string ensemble = EnsembleOf(clean.out);
    ASSERT_NE(ensemble.find("Radio Z"), std::string::npos);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = ScratchDir() / c.name;
        WriteFile(path, AsString(c.recording));
        ToolRun file = RunEnscan("scan " + Quote(Native(path)) + " --count 480");
        EXPECT_EQ(file.exitCode, 0) << file.err;
        EXPECT_EQ(EnsembleOf(file.out), ensemble);
        EXPECT_NE(file.out.find(c.skipped), std::string::npos) << file.out.substr(file.out.find("\nInput"));
        if (c.tail) {
            EXPECT_EQ(std::count(file.err.begin(), file.err.end(), '\n'), 1) << file.err;
            EXPECT_NE(file.err.find("were left out"), std::string::npos) << file.err;
        } else {
            EXPECT_EQ(file.err, "");
        }
        ToolRun piped = RunEnscan("scan - --count 480", Native(path));
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ(EnsembleOf(piped.out), ensemble);
        fs::remove(path);
    }
}

TEST(ToolRun, TraceListsEverySkip) {
    using namespace damaged_input;
    const Bytes fic = driver_test::ReadFile(Corpus("basic.fic"));
    const fs::path path = ScratchDir() / "slips.fic";
    WriteFile(path, AsString(WithSlip(WithSlip(Cat(Garbage(13), fic), 2000 * kFib, 3), 50 * kFib, 5)));
    ToolRun run = RunEnscan("scan " + Quote(Native(path)) + " --count 480 --trace --format json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("input: 13 stray bytes before the first FIB"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') > 2, true);
    size_t lost = 0;
    for (size_t at = 0; (at = run.err.find("input: FIB phase lost", at)) != std::string::npos; ++at) ++lost;
    EXPECT_EQ(lost, 2u) << run.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(run.out));
    EXPECT_NE(run.out.find("\"resynchronisations\": 2"), std::string::npos);
    EXPECT_NE(run.out.find("\"bytes_skipped\": "), std::string::npos);
    fs::remove(path);
}

TEST(ToolRun, EdiRecordingsGiveTheEnsembleOfTheirFicStreams) {
    struct Case {
        const char *recording;
        const char *fic; // the FIC of the same run
    };
    for (const Case &c : {Case{"basic.edi", "basic-edi.fic"}, Case{"basic-pft.pcap", "basic-pft.fic"}}) {
        SCOPED_TRACE(c.recording);
        ToolRun edi = RunEnscan("scan " + Quote(Corpus(c.recording)) + " --count 240");
        ToolRun fic = RunEnscan("scan " + Quote(Corpus(c.fic)) + " --count 240");
        ASSERT_EQ(edi.exitCode, 0) << edi.err;
        ASSERT_EQ(fic.exitCode, 0) << fic.err;
        EXPECT_EQ(edi.err, "");
        EXPECT_EQ(EnsembleOf(edi.out), EnsembleOf(fic.out));
        ToolRun json = RunEnscan("scan " + Quote(Corpus(c.recording)) + " --count 240 --format json");
        EXPECT_NE(json.out.find(std::string("\"recording_format\": \"") +
                                (std::string(c.recording).find(".pcap") != std::string::npos ? "pcap" : "edi")),
                  std::string::npos);
    }
}

} // namespace
