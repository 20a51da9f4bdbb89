// `enscan watch` run as a user runs it: a recording whose ensemble changes
// while it plays (built here) gives exactly its changes, at their stream
// positions, in text and in JSON Lines; timed-out runs; --runs; the end of
// the input; a stop request; bad sources refused as scan refuses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
#endif

#include "support/tool_process.h"
#include "tool/changing_recording.h"
#include "tool/json_check.h"
#include "watch_log.h"

namespace fs = std::filesystem;

namespace {

using namespace tool_process;

// The scratch files go when the test program ends.
class RemoveScratchDir : public ::testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(ScratchDir(), ignored);
    }
};
[[maybe_unused]] ::testing::Environment *const kRemoveScratchDir =
    ::testing::AddGlobalTestEnvironment(new RemoveScratchDir);

// The changing recording, written once per test process.
const fs::path &ChangingRecording() {
    static const fs::path path = [] {
        fs::path p = ScratchDir() / "changing.fic";
        WriteFile(p, changing_recording::Build());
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

// Milliseconds since 16:00:00 UTC of the recording's day, from the log's
// broadcast time ("2026-12-22 16:01:07.584" or "2026-12-22T16:01:07.584Z").
long long BroadcastMs(const std::string &utc) {
    std::smatch m;
    static const std::regex form(R"(2026-12-22[ T](\d\d):(\d\d):(\d\d)\.(\d\d\d)Z?)");
    if (!std::regex_match(utc, m, form)) return -1;
    return ((std::stoll(m[1]) - 16) * 3600 + std::stoll(m[2]) * 60 + std::stoll(m[3])) * 1000 + std::stoll(m[4]);
}

// A run's broadcast time is that of a FIG 0/10 near its last FIB (one
// comes every 16 FIBs or so): the log's position is where the run ended in
// the stream, nothing was replayed.
void ExpectTimeMatchesPosition(uint64_t fib, const std::string &utc, const std::string &line) {
    const long long ms = BroadcastMs(utc);
    const long long endMs = static_cast<long long>(fib * changing_recording::kMsPerFib);
    const long long slack = 48 * static_cast<long long>(changing_recording::kMsPerFib);
    EXPECT_GT(ms, endMs - slack) << line;
    EXPECT_LE(ms, endMs + slack) << line;
}

struct LoggedChange {
    uint64_t fib;
    std::string what; // text: the description after the position; JSON: the kind and the item's ids
};

// The change lines of a text log (after the baseline table).
std::vector<LoggedChange> TextChanges(const std::string &out) {
    std::vector<LoggedChange> changes;
    static const std::regex form(R"(FIB (\d+) \| (\S+ \S+) UTC \| wall (\S+ \S+) UTC \| (.*))");
    for (const std::string &line : Lines(out)) {
        if (line.rfind("FIB ", 0) != 0) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(line, m, form)) << line;
        if (m.empty()) continue;
        uint64_t fib = std::stoull(m[1]);
        ExpectTimeMatchesPosition(fib, m[2], line);
        changes.push_back({fib, m[4]});
    }
    return changes;
}

std::string JsonMember(const std::string &line, const std::string &name) {
    std::smatch m;
    std::regex form("\"" + name + "\": (\"[^\"]*\"|[0-9]+|null)");
    if (!std::regex_search(line, m, form)) return "";
    std::string value = m[1];
    return value.front() == '"' ? value.substr(1, value.size() - 2) : value;
}

// The change lines of a JSON Lines log: every line one JSON object, the
// first the report of scan --format json.
std::vector<LoggedChange> JsonChanges(const std::string &out) {
    std::vector<LoggedChange> changes;
    std::vector<std::string> lines = Lines(out);
    EXPECT_FALSE(lines.empty());
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        EXPECT_TRUE(JsonSyntaxCheck::Valid(line)) << line;
        if (i == 0) {
            EXPECT_EQ(line.rfind("{\"format_version\": ", 0), 0u) << line;
            continue;
        }
        EXPECT_EQ(line.rfind("{\"fib\": ", 0), 0u) << line;
        uint64_t fib = std::stoull(JsonMember(line, "fib"));
        ExpectTimeMatchesPosition(fib, JsonMember(line, "utc"), line);
        EXPECT_NE(JsonMember(line, "wall"), "") << line;
        std::string what = JsonMember(line, "kind");
        const std::string ids = line.substr(0, line.find("\"old\": ")); // the members that name the item
        for (const char *id : {"sid", "component", "subchid", "cluster"})
            if (std::string value = JsonMember(ids, id); !value.empty()) what += std::string(" ") + id + "=" + value;
        changes.push_back({fib, what});
    }
    return changes;
}

struct ExpectedChange {
    const char *text;
    const char *json;
    uint64_t fromFib;
    bool gone; // takes three runs without the item
};

// Every change of the recording, once. A value change is seen by the
// first run that decodes it (or, for a label, whose first label FIG comes
// after it): within two runs of 1000 FIBs. Gone takes three runs without.
const std::vector<ExpectedChange> &ExpectedChanges() {
    using namespace changing_recording;
    static const std::vector<ExpectedChange> expected{
        {"service 0xD304 added: \"Pop Up Radio\", programme service, 1 component", "service-added sid=0xD304",
         kServiceAddedFib, false},
        {"sub-channel 4 added: start 216, 48 CUs, EEP 3-A, 64 kbit/s", "subchannel-added subchid=4", kServiceAddedFib,
         false},
        {"ensemble local time offset: +01:00 -> +02:00", "ensemble-lto", kChangesFib, false},
        {"service 0xD301 programme type: News (1), static -> Sport (4), dynamic", "programme-type sid=0xD301",
         kChangesFib, false},
        {"cluster 1 announcement started: Road Traffic flash (0x0002) on sub-channel 2, new",
         "announcement-started cluster=1", kChangesFib, false},
        {"service 0xD303 label: \"Jazz Lounge\" -> \"Jazz Nights\"", "service-label sid=0xD303", kChangesFib, false},
        {"component 0xD301 audio 0 moved: audio DAB+ on sub-channel 1, primary -> audio DAB+ on sub-channel 5, primary",
         "component-moved sid=0xD301 component=audio 0", kMoveFib, false},
        {"sub-channel 5 added: start 264, 84 CUs, EEP 3-A, 112 kbit/s", "subchannel-added subchid=5", kMoveFib, false},
        {"sub-channel 1 gone (was start 0, 72 CUs, EEP 3-A, 96 kbit/s)", "subchannel-gone subchid=1", kMoveFib, true},
        {"cluster 1 announcement ended (was Road Traffic flash (0x0002) on sub-channel 2, new)",
         "announcement-ended cluster=1", kAnnouncementEndFib, false},
        {"service 0xD304 gone (was \"Pop Up Radio\", programme service, 1 component)", "service-gone sid=0xD304",
         kServiceGoneFib, true},
        {"sub-channel 4 gone (was start 216, 48 CUs, EEP 3-A, 64 kbit/s)", "subchannel-gone subchid=4",
         kServiceGoneFib, true},
    };
    return expected;
}

// Runs of 1000 FIBs in fast pace follow each other FIB by FIB: the driver
// holds from the end of one run to the start of the next, so a run ends
// every 1000 FIBs, however loaded the machine.
constexpr uint64_t kRunFibs = 1000;

void ExpectExactlyTheChanges(const std::vector<LoggedChange> &logged, bool json) {
    std::vector<bool> matched(logged.size(), false);
    for (const ExpectedChange &e : ExpectedChanges()) {
        const std::string what = json ? e.json : e.text;
        int found = 0;
        for (size_t i = 0; i < logged.size(); ++i) {
            if (logged[i].what != what) continue;
            ++found;
            matched[i] = true;
            const uint64_t within = (e.gone ? 4 : 2) * kRunFibs;
            EXPECT_EQ(logged[i].fib % kRunFibs, 0u) << what << " at " << logged[i].fib;
            EXPECT_GE(logged[i].fib, e.fromFib) << what;
            EXPECT_LE(logged[i].fib, e.fromFib + within) << what;
        }
        EXPECT_EQ(found, 1) << what;
    }
    for (size_t i = 0; i < logged.size(); ++i) EXPECT_TRUE(matched[i]) << "unexpected: " << logged[i].what;
    for (size_t i = 1; i < logged.size(); ++i) EXPECT_LE(logged[i - 1].fib, logged[i].fib) << "the log runs forward";
}

TEST(Watch, ChangingRecordingGivesExactlyItsChangesInTextAndJson) {
    const std::string args = "watch " + Quote(ChangingRecording()) + " --count 1000";
    ToolRun text, json, scan;
    // Three processes at once: each plays the whole recording in fast pace.
    std::thread a([&] { text = RunEnscan(args); });
    std::thread b([&] { json = RunEnscan(args + " --format json"); });
    std::thread c([&] { scan = RunEnscan("scan " + Quote(ChangingRecording()) + " --count 1000"); });
    a.join();
    b.join();
    c.join();

    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Nothing replayed, nothing skipped: 24 runs of 1000 FIBs.
    EXPECT_EQ(text.err, "enscan: the recording ended; the watch stops after 24 runs (24 complete) over 24000 FIBs\n");
    EXPECT_EQ(json.err, text.err);
    // The first complete run is reported as scan reports it.
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(text.out.substr(0, scan.out.size()), scan.out);

    ExpectExactlyTheChanges(TextChanges(text.out), false);
    ExpectExactlyTheChanges(JsonChanges(json.out), true);
}

TEST(Watch, JsonBaselineIsTheReportOfScan) {
    const std::string recording = Quote(ChangingRecording());
    ToolRun watch, scan;
    std::thread a([&] { watch = RunEnscan("watch " + recording + " --count 500 --runs 1 --format json"); });
    std::thread b([&] { scan = RunEnscan("scan " + recording + " --count 500 --format json"); });
    a.join();
    b.join();
    ASSERT_EQ(watch.exitCode, 0) << watch.err;
    ASSERT_EQ(scan.exitCode, 0) << scan.err;
    EXPECT_EQ(watch.err, "") << "--runs ends the watch without a word";
    // The counters of the run: the watch counts the FIBs of its first run,
    // scan all that were delivered until it stopped the driver.
    const std::regex delivered("\"fibs_delivered\": [0-9]+");
    std::string report = CompactJson(scan.out);
    while (!report.empty() && report.back() == '\n') report.pop_back();
    // The clusters no service lists come from the tool's own reading of the
    // FIBs, which scan plays a second time; the watch's stream goes on, so
    // it does not read them (null).
    const std::string scanClusters = "\"unlisted_clusters\": []", watchClusters = "\"unlisted_clusters\": null";
    ASSERT_NE(report.find(scanClusters), std::string::npos) << report;
    report.replace(report.find(scanClusters), scanClusters.size(), watchClusters);
    EXPECT_EQ(std::regex_replace(watch.out, delivered, "N"), std::regex_replace(report + "\n", delivered, "N"));
}

// The recording's first 1000 FIBs, then 5000 (a second in fast pace) with
// broken CRCs, then four times the FIBs from 8100 to 9400, after the
// changes of 8000: runs of 500 FIBs with a timeout of 400 ms time out in the
// broken stretch, and the first complete run after it is compared with the
// first. The stretches are long enough for a loaded machine.
const fs::path &BrokenRecording() {
    static const fs::path path = [] {
        std::vector<uint8_t> all = changing_recording::Build();
        std::vector<uint8_t> bytes(all.begin(), all.begin() + 1000 * 32);
        for (int i = 0; i < 5000; ++i) {
            size_t at = bytes.size();
            bytes.insert(bytes.end(), all.begin() + (1000 + i) * 32, all.begin() + (1001 + i) * 32);
            bytes[at + 31] ^= 0xFF;
        }
        for (int i = 0; i < 4; ++i) bytes.insert(bytes.end(), all.begin() + 8100 * 32, all.begin() + 9400 * 32);
        fs::path p = ScratchDir() / "broken.fic";
        WriteFile(p, bytes);
        return p;
    }();
    return path;
}

std::regex TimedOutJson(unsigned timeoutMs) {
    return std::regex(R"(\{"fib": \d+, "utc": ("[^"]+"|null), "wall": "[^"]+", "kind": "timed-out", )"
                      R"("timeout_ms": )" +
                      std::to_string(timeoutMs) + R"(\})");
}

// The recording's first 1000 FIBs, then 20000 (over five seconds in fast
// pace) with broken CRCs.
const fs::path &LongBrokenRecording() {
    static const fs::path path = [] {
        std::vector<uint8_t> all = changing_recording::Build();
        std::vector<uint8_t> bytes(all.begin(), all.begin() + 21000 * 32);
        for (size_t fib = 1000; fib < 21000; ++fib) bytes[fib * 32 + 31] ^= 0xFF;
        fs::path p = ScratchDir() / "long-broken.fic";
        WriteFile(p, bytes);
        return p;
    }();
    return path;
}

TEST(Watch, StopsAfterTheGivenRuns) {
    // The first run (the recording's first 1000 FIBs) completes well within
    // its 2 s, the second times out in the broken stretch.
    ToolRun run =
        RunEnscan("watch " + Quote(LongBrokenRecording()) + " --count 1000 --timeout 2000 --runs 2 --format json");
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "") << "--runs ends the watch without a word";
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_TRUE(JsonSyntaxCheck::Valid(lines[0]));
    EXPECT_TRUE(std::regex_match(lines[1], TimedOutJson(2000))) << lines[1];
}

TEST(Watch, TimedOutRunIsOneLineAndTheNextCompleteRunIsComparedWithTheLastComplete) {
    ToolRun text, json;
    const std::string args = "watch " + Quote(BrokenRecording()) + " --count 500 --timeout 400";
    std::thread a([&] { text = RunEnscan(args); });
    std::thread b([&] { json = RunEnscan(args + " --format json"); });
    a.join();
    b.join();
    ASSERT_EQ(text.exitCode, 0) << text.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;

    std::vector<std::string> kinds;
    bool inChanges = false;
    for (const std::string &line : Lines(text.out)) {
        if (line.rfind("FIB ", 0) != 0) {
            EXPECT_FALSE(inChanges) << "only change lines after the baseline: " << line;
            continue;
        }
        inChanges = true;
        if (line.find("| no MCI within the timeout") != std::string::npos) {
            kinds.push_back("timed-out");
            EXPECT_TRUE(std::regex_search(line, std::regex(R"(^FIB \d+ \| (\S+ \S+ UTC|no broadcast time) \| wall )")))
                << line;
        } else {
            kinds.push_back(line.substr(line.rfind(" | ") + 3));
        }
    }
    ASSERT_FALSE(kinds.empty()) << text.out;
    EXPECT_EQ(kinds.front(), "timed-out") << text.out;
    while (!kinds.empty() && kinds.front() == "timed-out") kinds.erase(kinds.begin());
    EXPECT_EQ(kinds, (std::vector<std::string>{"ensemble local time offset: +01:00 -> +02:00",
                                               "service 0xD301 programme type: News (1), static -> Sport (4), dynamic",
                                               "service 0xD303 label: \"Jazz Lounge\" -> \"Jazz Nights\""}))
        << text.out;

    std::vector<std::string> jsonLines = Lines(json.out);
    ASSERT_GE(jsonLines.size(), 2u) << json.out;
    for (const std::string &line : jsonLines) EXPECT_TRUE(JsonSyntaxCheck::Valid(line)) << line;
    EXPECT_TRUE(std::regex_match(jsonLines[1], TimedOutJson(400))) << jsonLines[1];
}

TEST(Watch, EndOfStandardInputEndsTheWatch) {
    const fs::path path = ScratchDir() / "short.fic";
    std::vector<uint8_t> all = changing_recording::Build();
    WriteFile(path, std::vector<uint8_t>(all.begin(), all.begin() + 3000 * 32));
    ToolRun run = RunEnscan("watch - --count 1000 --format json", Native(path));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("enscan: standard input ended; the watch stops after "), std::string::npos) << run.err;
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << "the baseline, and nothing changes in the first 3000 FIBs";
    EXPECT_TRUE(JsonSyntaxCheck::Valid(lines[0]));
}

TEST(Watch, RefusesWhatScanRefusesTheSameWay) {
    const fs::path empty = ScratchDir() / "empty.fic";
    WriteFile(empty, std::vector<uint8_t>());
    const fs::path truncated = ScratchDir() / "truncated.fic";
    WriteFile(truncated, std::vector<uint8_t>(33, 0));
    for (const std::string &source :
         {Quote(ScratchDir() / "no-such-file.fic"), Quote(empty), Quote(truncated), Quote(ScratchDir())}) {
        ToolRun scan = RunEnscan("scan " + source);
        ToolRun watch = RunEnscan("watch " + source);
        EXPECT_EQ(watch.exitCode, 2) << source;
        EXPECT_EQ(watch.exitCode, scan.exitCode) << source;
        EXPECT_EQ(watch.err, scan.err) << source;
        EXPECT_EQ(std::count(watch.err.begin(), watch.err.end(), '\n'), 1) << watch.err;
        EXPECT_EQ(watch.out, "");
    }
    ToolRun emptyInput = RunEnscan("watch -");
    EXPECT_EQ(emptyInput.exitCode, 2);
    EXPECT_EQ(emptyInput.err, "enscan: standard input: the recording is empty\n");
    // Standard input with nothing recognisable: named as scan names it, with what came.
    const fs::path noise = ScratchDir() / "noise.bin";
    WriteFile(noise, std::vector<uint8_t>(3000, 0x55));
    ToolRun scanNoise = RunEnscan("scan -", Native(noise));
    ToolRun watchNoise = RunEnscan("watch -", Native(noise));
    EXPECT_EQ(watchNoise.exitCode, 2) << watchNoise.err;
    EXPECT_EQ(watchNoise.err, scanNoise.err);
    EXPECT_NE(watchNoise.err.find("standard input: no ETI-NI frame"), std::string::npos) << watchNoise.err;
    EXPECT_NE(watchNoise.err.find("in its 3000 bytes"), std::string::npos) << watchNoise.err;
}

TEST(Watch, UsageErrors) {
    for (const char *args : {"watch", "watch a.fic b.fic", "watch a.fic --runs 0", "watch a.fic --format table",
                             "watch a.fic --gone-after 0", "watch a.fic --count", "watch a.fic --bogus"}) {
        ToolRun run = RunEnscan(args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_EQ(run.err.rfind("enscan: ", 0), 0u) << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

#if defined(_WIN32)
// Ctrl-Break in the middle of a realtime watch: the watch ends as on
// SIGTERM. The event reaches only a process on the same console; where
// there is none (Wine run headless) the test cannot send it and says so.
TEST(WatchStop, CtrlBreakEndsTheWatchCleanly) {
    const fs::path out = ScratchDir() / "break-out";
    const fs::path err = ScratchDir() / "break-err";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outFile = CreateFileA(Native(out).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE errFile = CreateFileA(Native(err).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE inFile = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(outFile, INVALID_HANDLE_VALUE);
    ASSERT_NE(errFile, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inFile;
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    // The event travels over a console: make sure this process has one
    // for the watch to share (AllocConsole fails if it has one already).
    AllocConsole();
    PROCESS_INFORMATION process{};
    std::string command = "\"" + EnscanExe() + "\" watch " + Quote(ChangingRecording()) +
                          " --pace realtime --count 50 --format json";
    BOOL created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(outFile);
    CloseHandle(errFile);
    CloseHandle(inFile);
    ASSERT_TRUE(created);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(out).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const bool sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId) != 0;
    const bool ended = sent && WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 10000);
    }
    DWORD exitCode = 99;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!ended) GTEST_SKIP() << "no console here to carry Ctrl-Break (sent: " << sent << ")";
    EXPECT_EQ(exitCode, 0u);
    const std::string log = ReadFile(out);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    for (const std::string &line : Lines(log)) EXPECT_TRUE(JsonSyntaxCheck::Valid(line)) << line;
    EXPECT_NE(ReadFile(err).find("enscan: stopped on request after "), std::string::npos) << ReadFile(err);
}
#else
// A stop request in the middle of a realtime watch: the run is stopped, the
// library de-initialised, the log flushed, exit 0.
class WatchStop : public ::testing::TestWithParam<int> {};

TEST_P(WatchStop, EndsTheWatchCleanly) {
    const int signalNumber = GetParam();
    const fs::path out = ScratchDir() / ("stop-out" + std::to_string(signalNumber));
    const fs::path err = ScratchDir() / ("stop-err" + std::to_string(signalNumber));
    const std::string command = "exec \"" + EnscanExe() + "\" watch " + Quote(ChangingRecording()) +
                                " --pace realtime --count 50 --format json <" + "/dev/null >" + Quote(out) + " 2>" +
                                Quote(err);
    const char *argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char **>(argv), environ), 0);
    // Wait for the baseline: the first run has ended and the next runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(out).find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, signalNumber), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string log = ReadFile(out);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    for (const std::string &line : Lines(log)) EXPECT_TRUE(JsonSyntaxCheck::Valid(line)) << line;
    EXPECT_TRUE(std::regex_match(ReadFile(err), std::regex("enscan: stopped on request after [0-9]+ runs? \\([0-9]+ "
                                                           "complete\\) over [0-9]+ FIBs\n")))
        << ReadFile(err);
}

INSTANTIATE_TEST_SUITE_P(Signals, WatchStop, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int> &param) {
                             return std::string(param.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });
#endif

} // namespace
