// `enscan watch` on a large ensemble where nothing changes, shaped like a
// real crowded multiplex: 60 services and 190 components, user applications
// and packet-mode components, and the labels of every service and
// component on a carousel of about 1900 FIBs, four times a default run.
// However short the runs, the log stays empty after the first report: a
// label or a component's data that a run missed is not gone while its
// service is on air.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ensemble_generator.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

constexpr unsigned kComparedRuns = 20;
constexpr unsigned kLongestCount = 480;

const fs::path &CrowdedRecording() {
    static const fs::path path = [] {
        const generated::GeneratedEnsemble ensemble =
            generated::GenerateEnsemble(generated::kCrowded60, (kComparedRuns + 2) * kLongestCount);
        fs::path p = ScratchDir() / "crowded.fic";
        WriteFile(p, ensemble.fic);
        return p;
    }();
    return path;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The change lines of a text log ("FIB 960 | ... | what") and of a JSON
// Lines log (every line after the first report).
std::vector<std::string> ChangeLines(const std::string &out, bool json) {
    std::vector<std::string> lines = Lines(out);
    if (json) return lines.empty() ? lines : std::vector<std::string>(lines.begin() + 1, lines.end());
    static const std::regex change(R"(^FIB \d+ \| .*)");
    std::vector<std::string> changes;
    for (const std::string &line : lines)
        if (std::regex_match(line, change)) changes.push_back(line);
    return changes;
}

TEST(WatchLargeEnsemble, ShapeOfTheGeneratedMultiplex) {
    const generated::GeneratedEnsemble e = generated::GenerateEnsemble(generated::kCrowded60, 0);
    EXPECT_EQ(e.services, 60u);
    EXPECT_EQ(e.components, 190u);
    EXPECT_GT(e.fibsPerCycle, 3 * kLongestCount) << "the label carousel is several runs long";
}

TEST(WatchLargeEnsemble, NothingChangesNothingIsLogged) {
    const std::string recording = Quote(CrowdedRecording());
    struct Watch {
        unsigned count;
        bool json;
        ToolRun run;
    };
    std::vector<Watch> watches{{480, false, {}}, {480, true, {}}, {200, false, {}}, {200, true, {}}};
    std::vector<std::thread> threads;
    for (Watch &w : watches) {
        threads.emplace_back([&w, &recording] {
            w.run = RunEnscan("watch " + recording + " --count " + std::to_string(w.count) + " --pace fast --runs " +
                              std::to_string(kComparedRuns + 1) + (w.json ? " --format json" : ""));
        });
    }
    for (std::thread &t : threads) t.join();
    for (const Watch &w : watches) {
        SCOPED_TRACE(std::string("--count ") + std::to_string(w.count) + (w.json ? " --format json" : ""));
        ASSERT_EQ(w.run.exitCode, 0) << w.run.err;
        EXPECT_EQ(w.run.err, "") << "all runs complete, --runs ends the watch";
        EXPECT_FALSE(w.run.out.empty()) << "the first run is reported";
        EXPECT_EQ(ChangeLines(w.run.out, w.json), std::vector<std::string>{});
    }
}

} // namespace
