#include "trace/debug_trace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

void DebugTrace(const char *format, ...) {
    // On the stack: the trace is written from several threads at once.
    char buffer[kDebugTraceBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    buffer[sizeof buffer - 1] = '\0';
    PlatformDebugOutput(buffer);
}
