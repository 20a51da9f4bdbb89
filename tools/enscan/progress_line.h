// The progress line of a run on standard error, rewritten in place with
// "\r": FIBs delivered against the count, time against the timeout.
#pragma once

#include <cstdint>
#include <string>

// The text of the line, without "\r".
std::string ProgressText(uint64_t fibsDelivered, unsigned count, uint64_t elapsedMs, unsigned timeoutMs);

class StdStreams;

class ProgressLine {
public:
    // Writes nothing unless enabled (standard error is a terminal).
    ProgressLine(StdStreams &streams, bool enabled);
    void Update(uint64_t fibsDelivered, unsigned count, uint64_t elapsedMs, unsigned timeoutMs);
    // Any text (one line, no "\r") over the last one.
    void Show(const std::string &text);
    // Blanks the line so that later messages start at its beginning.
    void Clear();

private:
    StdStreams &streams_;
    bool enabled_;
    size_t width_ = 0;
};
