// The tool on FIC recordings built in the test for what the corpus does not
// carry (a sub-channel whose FIG 0/1 never comes), and on a recording whose
// file name is not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "safe_text.h"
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

TEST(ToolOnBuiltStreams, JsonIsUtf8WhateverTheFileName) {
    // 0xFC: "ü" in the Windows code pages of Western Europe (converted there),
    // a byte that is not UTF-8 elsewhere (replaced by U+FFFD).
    const std::string name = "Z\xfcrich.fic";
    const std::filesystem::path path = ScratchDir() / name;
    WriteFile(path, ReadFile(std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic"));
    const ToolRun run = RunEnscan("scan " + Quote(path) + " --format json");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(run.out)) << run.out.substr(0, 200);
#if defined(_WIN32)
    const std::string expected = SystemTextToUtf8(name);
#else
    const std::string expected = "Z\xef\xbf\xbdrich.fic";
#endif
    EXPECT_NE(run.out.find("\"recording\": \"" + expected + "\""), std::string::npos) << run.out.substr(0, 200);
    // The table names it as the JSON does.
    const ToolRun table = RunEnscan("scan " + Quote(path));
    EXPECT_EQ(table.out.rfind("MCI of " + expected + ", complete", 0), 0u) << table.out.substr(0, 100);
}

} // namespace
