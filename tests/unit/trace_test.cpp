/*
 * Checks DebugTrace through a TraceCapture, which is made before the calls it records and yields
 * one entry per call, with or without a newline at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/trace_capture.h"
#include "trace/debug_trace.h"

TEST(DebugTrace, FormatsLikePrintfWithNoPrefix) {
    TraceCapture capture;
    DebugTrace("mware target dir = %s\n", "C:\\x\\DEMODLIB.dll");
    DebugTrace(" BYTE0 =%d BYTE1=%d", 7, 255);
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "mware target dir = C:\\x\\DEMODLIB.dll\n");
    EXPECT_EQ(lines[1], " BYTE0 =7 BYTE1=255");
}

TEST(DebugTrace, CutsLongMessagesToTheBuffer) {
    struct Case {
        size_t length;
        size_t expected;
    };
    // The terminating zero takes one place in the buffer, so a message of exactly
    // kDebugTraceBufferSize characters loses its last one, and one twice as long is cut to the
    // same length.
    const Case cases[] = {
        {kDebugTraceBufferSize - 2, kDebugTraceBufferSize - 2},
        {kDebugTraceBufferSize - 1, kDebugTraceBufferSize - 1}, // fits with its zero
        {kDebugTraceBufferSize, kDebugTraceBufferSize - 1},
        {kDebugTraceBufferSize * 2, kDebugTraceBufferSize - 1},
    };
    for (const Case &c : cases) {
        TraceCapture capture;
        std::string message(c.length, 'x');
        DebugTrace("%s", message.c_str());
        auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), c.expected) << "message of " << c.length;
        EXPECT_EQ(lines[0], std::string(c.expected, 'x'));
    }
}
