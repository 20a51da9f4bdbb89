#include "progress_line.h"

#include <cstdio>

#include "std_streams.h"

std::string ProgressText(uint64_t fibsDelivered, unsigned count, uint64_t elapsedMs, unsigned timeoutMs) {
    char text[96];
    std::snprintf(text, sizeof text, "enscan: %llu/%u FIBs delivered, %.1f/%.1f s", static_cast<unsigned long long>(fibsDelivered),
                  count, elapsedMs / 1000.0, timeoutMs / 1000.0);
    return text;
}

ProgressLine::ProgressLine(StdStreams &streams, bool enabled) : streams_(streams), enabled_(enabled) {}

void ProgressLine::Update(uint64_t fibsDelivered, unsigned count, uint64_t elapsedMs, unsigned timeoutMs) {
    if (enabled_) Show(ProgressText(fibsDelivered, count, elapsedMs, timeoutMs));
}

void ProgressLine::Show(const std::string &text) {
    if (!enabled_) return;
    // Pad over the rest of a longer previous line.
    std::string line = text + std::string(width_ > text.size() ? width_ - text.size() : 0, ' ');
    width_ = text.size();
    streams_.RedrawErrorLine(line);
}

void ProgressLine::Clear() {
    if (!enabled_ || width_ == 0) return;
    streams_.RedrawErrorLine(std::string(width_, ' '));
    streams_.RedrawErrorLine("");
    width_ = 0;
}
