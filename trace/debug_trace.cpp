#include "trace/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

// Apart, so that its 16 KB frame is only set up for a message that needs it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
void FormatAndOutput(const char *format, va_list args) {
    // On the stack: the trace is written from several threads at once.
    char buffer[kDebugTraceBufferSize];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return;
    buffer[sizeof buffer - 1] = '\0';
    PlatformDebugOutput(buffer);
}

} // namespace

void DebugTraceText(const char *text) { PlatformDebugOutput(text); }

void DebugTrace(const char *format, ...) {
    // A message without conversions is its own text, so it is handed over
    // as it stands unless it would have to be cut: the same text that
    // formatting gives, without the formatter's cost (FIG 0/14 traces a
    // line for every entry).
    if (format && !std::strchr(format, '%') && std::strlen(format) < kDebugTraceBufferSize) {
        PlatformDebugOutput(format);
        return;
    }
    va_list args;
    va_start(args, format);
    FormatAndOutput(format, args);
    va_end(args);
}
