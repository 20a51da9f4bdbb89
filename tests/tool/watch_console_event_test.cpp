// Ctrl-Break and closing the console end a watch on Windows as SIGTERM does
// elsewhere. The events themselves travel over a console, which a headless
// run lacks, so here the watch runs in this process and its console
// handler is called as the system calls it: on a thread of its own, while
// the watch goes on. Closing the console ends the process as soon as the
// handler returns, so the handler must not return before the watch has
// stopped its run, de-initialised the library and written its last line.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "std_streams.h"
#include "stop_request.h"
#include "support/stdout_capture.h"
#include "tool/json_check.h"
#include "watch_run.h"

namespace {

const char kStopped[] = "enscan: stopped on request after ";

struct EventOutcome {
    int exitCode = -1;
    std::string out, err;
    int handlerAnswer = -1;
    std::string errWhenHandlerReturned;
};

EventOutcome WatchAndDeliver(DWORD event) {
    WatchOptions options;
    options.source = std::string(ENSCAN_TEST_DATA_DIR) + "/changing.fic";
    options.pace = Pace::Realtime;
    options.count = 50;
    options.format = OutputFormat::Json;

    std::atomic<uint64_t> runs{0};
    WatchHooks hooks;
    hooks.afterRun = [&runs](uint64_t n) { runs = n; };

    EventOutcome outcome;
    {
        StdoutCapture out(stdout);
        StdoutCapture err(stderr);
        std::thread watch([&] {
            StdStreams streams;
            outcome.exitCode = RunWatchCommand(options, streams, &hooks);
        });
        // The event comes in the middle of the watch: after two runs.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (runs.load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::thread system([&] {
            outcome.handlerAnswer = DeliverConsoleEvent(event);
            outcome.errWhenHandlerReturned = err.SoFar();
        });
        system.join();
        watch.join();
        outcome.out = out.Text();
        outcome.err = err.Text();
    }
    return outcome;
}

void ExpectACleanEnd(const EventOutcome &outcome) {
    EXPECT_EQ(outcome.handlerAnswer, TRUE) << "the event is handled, not passed on";
    EXPECT_EQ(outcome.exitCode, 0);
    ASSERT_FALSE(outcome.out.empty());
    EXPECT_EQ(outcome.out.back(), '\n') << "the log ends with a whole line";
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(JsonSyntaxCheck::Valid(line)) << line;
    EXPECT_TRUE(std::regex_match(outcome.err, std::regex(std::string(kStopped) +
                                                         "[0-9]+ runs? \\([0-9]+ complete\\) over [0-9]+ FIBs\n")))
        << outcome.err;
}

TEST(WatchConsoleEvent, CtrlBreakEndsTheWatchCleanly) {
    const EventOutcome outcome = WatchAndDeliver(CTRL_BREAK_EVENT);
    ExpectACleanEnd(outcome);
}

TEST(WatchConsoleEvent, ClosingTheConsoleWaitsForTheWatchToFinishItsCleanup) {
    const EventOutcome outcome = WatchAndDeliver(CTRL_CLOSE_EVENT);
    ExpectACleanEnd(outcome);
    EXPECT_NE(outcome.errWhenHandlerReturned.find(kStopped), std::string::npos)
        << "the handler returned (and the system would have ended the process) before the watch had finished: "
        << outcome.errWhenHandlerReturned;
}

} // namespace
#endif
