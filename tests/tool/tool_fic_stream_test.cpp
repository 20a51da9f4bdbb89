// The tool on FIC recordings built in the test for what the corpus does not
// carry (a sub-channel whose FIG 0/1 never comes; labels in UCS-2 and UTF-8;
// labels that would command a terminal), and on a recording whose file name
// is not UTF-8.
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "support/tool_process.h"
#include "tool/fic_stream.h"
#include "tool/json_check.h"

namespace {

using namespace tool_process;
using namespace fic_stream;

std::string WriteStream(const std::string &name, const std::vector<Fig> &figs, unsigned fibs = 240) {
    const std::filesystem::path path = ScratchDir() / name;
    WriteFile(path, Build(figs, fibs));
    return Quote(path);
}

bool HasLine(const std::string &text, const std::string &line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Two labelled services; only sub-channel 1 is organised by a FIG 0/1, and
// not at address 0 (where a short-form sub-channel of UEP index 0 would
// hold what a record never filled holds).
std::vector<Fig> WithoutFig01ForSubChannel2() {
    return {EnsembleInfo(0x4FFE),
            Label(0, 0, U16(0x4FFE), Label16("Gap Ensemble"), 0xF000),
            AudioService(0x4A01, 1),
            AudioService(0x4A02, 2),
            LongFormSubChannel(1, 100, 72),
            Label(1, 0, U16(0x4A01), Label16("First"), 0xF800),
            Label(1, 0, U16(0x4A02), Label16("Second"), 0xFC00)};
}

TEST(ToolOnBuiltStreams, ASubChannelWithoutFig01IsMissingNotZeros) {
    const std::string path = WriteStream("gap.fic", WithoutFig01ForSubChannel2());
    const ToolRun table = RunEnscan("scan " + path + " --count 100");
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_TRUE(HasLine(table.out, "    Sub-channel       2: organisation not received")) << table.out;
    EXPECT_EQ(table.out.find("UEP index 0"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("\nCapacity              72 of 864 CUs used, 792 free"), std::string::npos) << table.out;
    EXPECT_TRUE(HasLine(table.out, "  Not placed          sub-channel 2 (organisation not received)")) << table.out;
    EXPECT_NE(table.out.find("Missing: the sub-channel organisation of 1 component (0x4A02 SubChId 2)"),
              std::string::npos)
        << table.out;

    const ToolRun json = RunEnscan("scan " + path + " --count 100 --format json");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"components_without_subchannel\": [\n      {\n        \"SId\": 18946,\n        "
                            "\"SubChId\": 2\n      }\n    ]"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"unplaced\": [2]"), std::string::npos) << json.out;

    // watch prints its first run as scan prints it, and has no sub-channel 2
    // to compare in the runs after.
    const ToolRun watch = RunEnscan("watch " + path + " --count 100 --runs 2 --verbose");
    EXPECT_EQ(watch.exitCode, 0) << watch.err;
    EXPECT_EQ(watch.out.substr(0, table.out.size()), table.out);
    EXPECT_EQ(watch.out.find("sub-channel 2", table.out.size()), std::string::npos) << watch.out;
}

// Character set codes as FIG 1 carries them (4 bits).
constexpr uint8_t kUcs2 = 0x6, kUtf8 = 0xF;

Bytes Ucs2(std::initializer_list<uint16_t> units) {
    Bytes bytes;
    for (uint16_t unit : units) bytes = bytes + U16(unit);
    return Raw16(bytes);
}

Bytes Utf8Label(const std::string &text) { return Label16(text); }

// A programme service with a component, a data service with a stream data
// component, and a service in a character set no one assigned.
std::vector<Fig> LabelsInEveryCharacterSet() {
    return {EnsembleInfo(0x4FFE),
            // "Zürich ☀", short "Zürich"
            Label(0, kUtf8, U16(0x4FFE), Utf8Label("Z\xc3\xbcrich \xe2\x98\x80"), 0xFC00),
            AudioService(0x4A01, 1),
            AudioService(0x4A02, 2),
            Type0(Fig0(2, U32(0xE0D10001) + Bytes{0x01, static_cast<uint8_t>(0x40 | 5), (3 << 2) | 0x02}, 1)),
            LongFormSubChannel(1, 0, 72),
            LongFormSubChannel(2, 72, 72),
            LongFormSubChannel(3, 144, 24),
            // "Ωμέγα €", short "Ωμέγα"
            Label(1, kUcs2, U16(0x4A01), Ucs2({0x03A9, 0x03BC, 0x03AD, 0x03B3, 0x03B1, 0x0020, 0x20AC, 0x0020}), 0xF800),
            // component SCIdS 0 of 0x4A01: "Кино", short "Кино"
            Label(4, kUcs2, Bytes{0x00} + U16(0x4A01), Ucs2({0x041A, 0x0438, 0x043D, 0x043E, 0x20, 0x20, 0x20, 0x20}),
                  0xF000),
            Label(1, 0x2, U16(0x4A02), Label16("Plain Two"), 0xF800),
            // "Daten ✓", short "Daten"
            Label(5, kUtf8, U32(0xE0D10001), Utf8Label("Daten \xe2\x9c\x93"), 0xF800)};
}

TEST(ToolOnBuiltStreams, LabelsInUcs2AndUtf8PrintAsBroadcast) {
    const std::string path = WriteStream("charsets.fic", LabelsInEveryCharacterSet());
    const ToolRun table = RunEnscan("scan " + path + " --count 200");
    EXPECT_EQ(table.exitCode, 0) << table.err;
    for (const char *line : {
             "Ensemble 0x4FFE  Z\xc3\xbcrich \xe2\x98\x80  (short: Z\xc3\xbcrich)",
             "Service 0x4A01  \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xe2\x82\xac  (short: "
             "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1)",
             "    Label             \xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe  (short: \xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe)",
             "Service 0x4A02  Plain Two  (short: Plain)  [character set 0x2]",
             "Service 0xE0D10001  Daten \xe2\x9c\x93  (short: Daten)",
         })
        EXPECT_TRUE(HasLine(table.out, line)) << line << "\n" << table.out;

    const ToolRun json = RunEnscan("scan " + path + " --count 200 --format json");
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out));
    for (const char *needle : {
             "\"EnsLabelText\": \"Z\xc3\xbcrich \xe2\x98\x80\"",
             "\"EnsLabelCharset\": 240,",
             "\"LabelText\": \"\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xe2\x82\xac\"",
             "\"LabelCharset\": 96,",
             "\"LabelText\": \"\xd0\x9a\xd0\xb8\xd0\xbd\xd0\xbe\"",
             "\"LabelText\": \"Daten \xe2\x9c\x93\"",
             "\"LabelText\": \"Plain Two\",",
             "\"LabelCharsetNote\": \"character set 2 is not assigned: read as EBU Latin\"",
         })
        EXPECT_NE(json.out.find(needle), std::string::npos) << needle;
}

// No byte a terminal acts on reaches it: not in the table, not in the
// library's label lines that --trace forwards.
TEST(ToolOnBuiltStreams, LabelsThatWouldCommandATerminalAreShownEscaped) {
    const Bytes clearScreen = {0x1B, '[', '2', 'J', 0x07, 'R', 'a', 'd', 'i', 'o', 0x08, 0x0D, 0x7F, ' ', ' ', ' '};
    // UTF-8: "a", RIGHT-TO-LEFT OVERRIDE, "bc", BYTE ORDER MARK, LINE SEPARATOR, C1 CSI
    const Bytes bidi = Raw16({'a', 0xE2, 0x80, 0xAE, 'b', 'c', 0xEF, 0xBB, 0xBF, 0xE2, 0x80, 0xA8, 0xC2, 0x9B, 'z', ' '});
    const std::vector<Fig> figs = {EnsembleInfo(0x4FFE),
                                   Label(0, 0x0, U16(0x4FFE), clearScreen, 0x0000),
                                   AudioService(0x4A01, 1),
                                   LongFormSubChannel(1, 0, 72),
                                   Label(1, kUtf8, U16(0x4A01), bidi, 0x0000)};
    const std::string path = WriteStream("terminal.fic", figs);
    const ToolRun run = RunEnscan("scan " + path + " --count 100 --trace");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const std::string *text : {&run.out, &run.err}) {
        for (unsigned char byte : *text) {
            EXPECT_TRUE(byte >= 0x20 || byte == '\n' || byte == '\r') << "raw byte " << unsigned{byte};
            EXPECT_NE(byte, 0x7F);
        }
        EXPECT_EQ(text->find("\xe2\x80\xae"), std::string::npos) << "a raw U+202E";
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << "a raw C1 CSI";
    }
    // The library's own label line, forwarded with the trace.
    EXPECT_NE(run.err.find("\\x1b[2J\\x07Radio\\x08\\x0d\\x7f"), std::string::npos) << run.err;
    // The table: EBU Latin controls are blanks in a label; UTF-8 format
    // characters are named.
    EXPECT_TRUE(HasLine(run.out, "Service 0x4A01  aU+202EbcU+FEFFU+2028 z")) << run.out;
    const ToolRun json = RunEnscan("scan " + path + " --count 100 --format json");
    EXPECT_NE(json.out.find("\"LabelText\": \"a\\u202ebc\\ufeff\\u2028 z\""), std::string::npos) << json.out;
}

TEST(ToolOnBuiltStreams, FileNamesThatWouldCommandATerminalAreShownEscaped) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#else
    const std::filesystem::path path = ScratchDir() / "evil\x1b[2J\x07.fic";
    WriteFile(path, ReadFile(std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic"));
    const ToolRun table = RunEnscan("scan " + Quote(path));
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_EQ(table.out.rfind("MCI of evil\\x1b[2J\\x07.fic, complete", 0), 0u) << table.out.substr(0, 80);
    const ToolRun json = RunEnscan("scan " + Quote(path) + " --format json");
    EXPECT_NE(json.out.find("\"recording\": \"evil\\u001b[2J\\u0007.fic\""), std::string::npos) << json.out.substr(0, 120);
    const ToolRun missing = RunEnscan("scan " + Quote(ScratchDir() / "gone\x1b]0;x\x07.fic"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("gone\\x1b]0;x\\x07.fic"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find('\x1b'), std::string::npos) << missing.err;
#endif
}

// --figs: each FIG kind of a stream that repeats every 3 FIBs, counted in
// the 200 FIBs of the run, every 3 FIBs (24 ms) apart; FIG 0/7 and FIG 2/4
// are not decoded by the library.
TEST(ToolOnBuiltStreams, FigCensusCountsEveryKindAndItsRepetition) {
    const std::vector<Fig> figs = {
        EnsembleInfo(0x4FFE), Label(0, 0, U16(0x4FFE), Label16("Census"), 0xF000),        // FIB 0, 3, ...
        AudioService(0x4A01, 1), LongFormSubChannel(1, 0, 72),                             // FIB 1, 4, ...
        {2, Bytes{0x04, 'l', 'o', 'g', 'o', ' ', 'd', 'a', 't', 'a'}},                      //   FIG 2/4
        Label(1, 0, U16(0x4A01), Label16("One"), 0xE000), Type0(Fig0(7, {0x01, 0x02}))}; // FIB 2, 5, ...
    const std::string path = WriteStream("census.fic", figs, 300);
    const ToolRun table = RunEnscan("scan " + path + " --count 200 --figs");
    EXPECT_EQ(table.exitCode, 0) << table.err;
    for (const char *line : {
             "FIGs in the 200 FIBs of the run (0 with a bad CRC, not read), 8.0 ms per FIB; repetition in FIBs (ms):",
             "  FIG 0/0     67 FIGs in 67 FIBs, every 3.0 (24.0) on average, at most 3 (24.0)",
             "  FIG 0/7     66 FIGs in 66 FIBs, every 3.0 (24.0) on average, at most 3 (24.0); not decoded by the library",
             "  FIG 1/1     66 FIGs in 66 FIBs, every 3.0 (24.0) on average, at most 3 (24.0)",
             "  FIG 2/4     67 FIGs in 67 FIBs, every 3.0 (24.0) on average, at most 3 (24.0); not decoded by the library",
         })
        EXPECT_TRUE(HasLine(table.out, line)) << line << "\n" << table.out;

    const ToolRun json = RunEnscan("scan " + path + " --count 200 --figs --format json");
    EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out)) << json.out;
    EXPECT_NE(json.out.find("\"fig\": \"0/7\",\n        \"type\": 0,\n        \"extension\": 7,\n        \"count\": 66,\n"
                            "        \"fibs\": 66,\n        \"mean_interval_fibs\": 3.0,\n        \"longest_interval_fibs\": 3,\n"
                            "        \"mean_interval_ms\": 24.0,\n        \"longest_interval_ms\": 24.0,\n        \"decoded\": false"),
              std::string::npos)
        << json.out.substr(json.out.find("\"figs\""));
    // basic.fic carries FIG 0/7 and FIG 2, which the library does not decode.
    const ToolRun basic = RunEnscan("scan " + Quote(std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic") + " --figs");
    EXPECT_EQ(basic.exitCode, 0) << basic.err;
    const auto lineOf = [&basic](const std::string &kind) {
        const size_t at = basic.out.find("\n" + kind);
        return at == std::string::npos ? std::string() : basic.out.substr(at + 1, basic.out.find('\n', at + 1) - at - 1);
    };
    for (const char *kind : {"  FIG 0/7 ", "  FIG 2/0 ", "  FIG 2/1 "})
        EXPECT_NE(lineOf(kind).find("; not decoded by the library"), std::string::npos) << kind << "\n" << basic.out;
    EXPECT_NE(lineOf("  FIG 0/0 "), "");
    EXPECT_EQ(lineOf("  FIG 0/0 ").find("not decoded"), std::string::npos) << lineOf("  FIG 0/0 ");
    // Without --figs the object is null.
    EXPECT_NE(RunEnscan("scan " + path + " --count 200 --format json").out.find("\"figs\": null"), std::string::npos);
    // Standard input cannot be read twice: its FIBs are counted as they
    // come, the same census as the file's.
    const std::string stdinPath = path.substr(1, path.size() - 2); // without the quotes
    const ToolRun fromStdin = RunEnscan("scan - --count 200 --figs", stdinPath);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    const auto censusOf = [](const std::string &out) {
        const size_t at = out.find("\nFIGs in the ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find("\n\n", at + 1) - at);
    };
    EXPECT_NE(censusOf(fromStdin.out), "") << fromStdin.out;
    EXPECT_EQ(censusOf(fromStdin.out), censusOf(table.out));
}

TEST(ToolOnBuiltStreams, JsonIsUtf8WhateverTheFileName) {
#if defined(_WIN32)
    // "Zürich.fic", handed to the tool in the ANSI code page as Windows
    // hands every argument: converted to UTF-8.
    const std::filesystem::path path = ScratchDir() / L"Z\u00fcrich.fic";
    const std::wstring wide = path.wstring();
    std::string ansi(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.pop_back(); // the terminating zero
    const std::string argument = "\"" + ansi + "\"";
    const std::string expected = "Z\xc3\xbcrich.fic";
#else
    // A byte that is not UTF-8 (0xFC, "ü" in Latin-1): replaced by U+FFFD.
    const std::filesystem::path path = ScratchDir() / "Z\xfcrich.fic";
    const std::string argument = Quote(path);
    const std::string expected = "Z\xef\xbf\xbdrich.fic";
#endif
    WriteFile(path, ReadFile(std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic"));
    const ToolRun run = RunEnscan("scan " + argument + " --format json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(run.out)) << run.out.substr(0, 200);
    EXPECT_NE(run.out.find("\"recording\": \"" + expected + "\""), std::string::npos) << run.out.substr(0, 200);
    // The table names it as the JSON does.
    const ToolRun table = RunEnscan("scan " + argument);
    EXPECT_EQ(table.out.rfind("MCI of " + expected + ", complete", 0), 0u) << table.out.substr(0, 100);
}

} // namespace
