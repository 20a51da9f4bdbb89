// The receiver tool's report and trace with and without the database's
// fast paths: the ordinary enscan and a build with the fast paths switched
// off before main scan the same recording, and their standard output and
// standard error must be the same, byte for byte (the count of FIBs the
// driver delivered included: it is metered to the run). The JSON runs with --trace, where runs come out the same from
// one to the next (ELF builds; see kRunOptions for what runs under Wine).
//
// Recordings: the corpus ones, the generated ensembles of the benchmarks
// (two carousel cycles, the second all repeats) and one bit-error variant
// of every FIC recording (its first few hundred FIBs), written out as raw
// FIC streams. The in-process differential test covers the rest; this one
// adds the tool's renderers, the driver's delivery and the library's
// threads.
//
// The build with the fast paths off (see tests/CMakeLists.txt): on ELF
// systems the tool linked to the library's objects; on Windows enscan.exe
// beside an enscan.dll of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bit_errors.h"
#include "decoder/fib.h"
#include "demodsim.h"
#include "recording.h"
#include "support/bit_error_cases.h"
#include "support/ensemble_generator.h"
#include "support/run_helpers.h"
#include "support/tool_process.h"

namespace fs = std::filesystem;

namespace {

#if defined(ENSCAN_TOOL_FAST_PATHS_OFF)

using namespace tool_process;

// One of the two builds of the tool, beside the test binaries.
ToolRun RunTool(const std::string &exe, const std::string &args) {
    return RunProgram(Native(TestBinDir() + "/" + exe), args);
}

// Empty when the texts are equal; otherwise their first differing line.
std::string FirstLineDifference(const std::string &plain, const std::string &fast) {
    std::istringstream a(plain), b(fast);
    std::string lineA, lineB;
    for (unsigned n = 1;; ++n) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) return plain == fast ? "" : "the texts differ at their ends";
        if (moreA && moreB && lineA == lineB) continue;
        return "line " + std::to_string(n) + ": plain " + (moreA ? "\"" + lineA + "\"" : "(none)") + ", fast " +
               (moreB ? "\"" + lineB + "\"" : "(none)");
    }
}

struct ToolCase {
    std::string args;
    std::string what;
};

struct ToolPair {
    ToolRun fast, plain;
};

// Both tools on every case, once each, a few cases at a time (the runs
// mostly wait on the driver's pace). The driver is metered to each run's
// count, so a run is the same from one to the next however late the
// library's worker wakes: any difference is a fault.
std::vector<ToolPair> RunBothTools(const std::vector<ToolCase> &cases) {
    std::vector<ToolPair> results(cases.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t k; (k = next++) < cases.size();) {
#if defined(_WIN32)
            results[k].fast = RunTool("enscan.exe", cases[k].args);
#else
            results[k].fast = RunTool("enscan", cases[k].args);
#endif
            results[k].plain = RunTool(ENSCAN_TOOL_FAST_PATHS_OFF, cases[k].args);
        }
    };
#if defined(_WIN32)
    const int count = 1; // several at once have hung under Wine
#else
    const int count = 2; // fewer runs at once keep the worker's wake-ups prompt
#endif
    std::vector<std::thread> workers;
    for (int w = 0; w < count; ++w) workers.emplace_back(worker);
    for (std::thread &t : workers) t.join();
    return results;
}

#if defined(_WIN32)
// Under Wine every run is slow (and several at once have hung). There: the
// corpus recordings at the library's default count, the report alone, in
// JSON (the table is drawn from the same records by the same tool code),
// as the golden tests of the tool run them.
const char *const kRunOptions = " --format json";
const bool kTables = false;
const bool kWrittenStreams = false;
#else
const char *const kRunOptions = " --trace --format json";
const bool kTables = true;
#if defined(__SANITIZE_THREAD__)
// Under ThreadSanitizer the build with the fast paths off decodes the dense
// generated streams too slowly to keep up with the driver; the in-process
// differential test covers them there.
const bool kWrittenStreams = false;
#else
const bool kWrittenStreams = true;
#endif
#endif

// A stream as a raw FIC file; the count of its CRC-good FIBs, so that the
// run can complete on them.
unsigned WriteFic(const std::vector<uint8_t> &fibs, const std::string &name, fs::path *path) {
    *path = ScratchDir() / name;
    WriteFile(*path, fibs);
    unsigned good = 0;
    uint32_t history = 0;
    for (size_t at = 0; at + 32 <= fibs.size(); at += 32) {
        CheckFIBCrc(fibs.data() + at, &history);
        good += history & 1u;
    }
    return good;
}

// The last FIBs of a file may still be in the driver when the count is
// reached; a count a little below the good FIBs always completes.
std::string CountFor(unsigned goodFibs) {
    return " --count " + std::to_string(goodFibs > 24 ? goodFibs - 24 : 1);
}

#endif

TEST(ToolOutput, IsTheSameWithAndWithoutTheFastPaths) {
#if !defined(ENSCAN_TOOL_FAST_PATHS_OFF)
    GTEST_SKIP() << "no build of the tool with the fast paths off here";
#else
    std::vector<ToolCase> cases;
    for (const char *file : {"basic.fic", "data.fic", "announce.fic", "basic.eti"}) {
        const std::string path = Quote(CorpusPath(file));
        if (kTables) cases.push_back({"scan " + path, file});
        cases.push_back({"scan " + path + kRunOptions, std::string(file) + " (JSON)"});
    }
    for (const generated::NamedEnsemble &named : generated::kNamedEnsembles) {
        if (!kWrittenStreams) break;
        const unsigned cycle = generated::GenerateEnsemble(named.shape, 0).fibsPerCycle;
        const generated::GeneratedEnsemble ensemble = generated::GenerateEnsemble(named.shape, 2 * cycle);
        fs::path path;
        const unsigned good = WriteFic(ensemble.fic, std::string(named.name) + ".fic", &path);
        cases.push_back({"scan " + Quote(path) + CountFor(good) + kRunOptions, named.name});
    }
    for (const BitErrorCase &c : kBitErrorCases) {
        if (!kWrittenStreams) break;
        if (c.bitErrorRate != 1e-3) continue;
        Recording recording;
        ASSERT_EQ(LoadRecordingFile(CorpusPath(c.file).c_str(), &recording), DEMODSIM_OK) << c.file;
        std::vector<uint8_t> fibs = recording.fibs;
        BitErrorInjector injector;
        injector.Reset(c.bitErrorRate, c.seed);
        injector.Apply(fibs.data(), fibs.size());
        fs::path path;
        WriteFic(fibs, std::string("errors-") + c.file, &path);
        // The library's default count: the first few hundred FIBs.
        const std::string what = std::string(c.file) + " with bit errors";
        cases.push_back({"scan " + Quote(path) + kRunOptions, what});
        if (kTables) cases.push_back({"scan " + Quote(path), what + " (table)"});
    }
    const std::vector<ToolPair> results = RunBothTools(cases);
    for (size_t k = 0; k < cases.size(); ++k) {
        const ToolRun &fast = results[k].fast, &plain = results[k].plain;
        const std::string &what = cases[k].what;
        EXPECT_EQ(fast.exitCode, 0) << what << ": " << fast.err.substr(0, 400);
        EXPECT_EQ(plain.exitCode, fast.exitCode) << what;
        EXPECT_FALSE(fast.out.empty()) << what;
        EXPECT_EQ(FirstLineDifference(plain.out, fast.out), "") << what << ": the report";
        EXPECT_EQ(FirstLineDifference(plain.err, fast.err), "") << what << ": the trace";
    }
    std::error_code ignored;
    fs::remove_all(ScratchDir(), ignored);
#endif
}

} // namespace
