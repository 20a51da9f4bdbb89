// What the framers of the open input report, shared between the thread
// that frames (the opener, or the standard input reader) and whoever asks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "framing/input_report.h"
#include "source.h"

class InputMonitor {
public:
    // Copies the counts and moves the new log lines out of *out.
    void Publish(FramerOutput *out, int state, bool ended);
    // The signal's figures of a radio source.
    void PublishRadio(const RadioCounters &radio);
    void Read(InputCounts *counts, uint64_t *logDropped, int *state, bool *ended) const;
    SourceCounters Snapshot() const;
    // Up to size bytes of whole lines (a longer first line is cut).
    std::string TakeLog(size_t size);

private:
    mutable std::mutex mutex_;
    InputCounts counts_;
    RadioCounters radio_;
    std::string log_;
    uint64_t logDropped_ = 0;
    int state_ = 0;
    bool ended_ = false;
};
