// The library's debug trace: printf-style lines handed to the platform's
// debug output, with no prefix, time stamp or level.
#pragma once

#include <cstddef>

// Size of the formatting buffer; a longer message is cut so that it and
// its terminating zero fit.
constexpr size_t kDebugTraceBufferSize = 16380;

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void DebugTrace(const char *format, ...);

// A line without conversions, handed to the debug output as it stands: what
// DebugTrace gives for a format without '%' shorter than the buffer.
void DebugTraceText(const char *text);
