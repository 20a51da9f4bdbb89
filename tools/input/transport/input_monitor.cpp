/*
 * Keeps one mutex-guarded copy of the counts, log text and state that framing reports, for other
 * threads to read. Publishing replaces the figures but moves the log lines on, and TakeLog removes
 * what it returns, so each stretch of log is handed out once.
 */
#include "transport/input_monitor.h"

#include <algorithm>

void InputMonitor::Publish(FramerOutput *out, int state, bool ended) {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = out->counts;
    out->log.TakeInto(&log_);
    logDropped_ = out->log.Dropped();
    state_ = state;
    ended_ = ended;
}

void InputMonitor::PublishRadio(const RadioCounters &radio) {
    std::lock_guard<std::mutex> lock(mutex_);
    radio_ = radio;
}

void InputMonitor::Read(InputCounts *counts, uint64_t *logDropped, int *state, bool *ended) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *counts = counts_;
    *logDropped = logDropped_;
    *state = state_;
    *ended = ended_;
}

SourceCounters InputMonitor::Snapshot() const {
    SourceCounters counters;
    bool ended = false;
    Read(&counters.input, &counters.logLinesDropped, &counters.state, &ended);
    counters.ended = ended;
    // Read has taken and released the same non-recursive mutex by now; locking before that call
    // would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    counters.radio = radio_;
    return counters;
}

std::string InputMonitor::TakeLog(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t take = std::min(size, log_.size());
    if (take < log_.size()) {
        // With "ab\ncdef" and size 5 the newline at 2 makes take 3; with size 2 none is in range
        // and the line is cut.
        const size_t lastLine = log_.rfind('\n', take == 0 ? 0 : take - 1);
        if (lastLine != std::string::npos && lastLine < take) take = lastLine + 1;
    }
    std::string part = log_.substr(0, take);
    log_.erase(0, take);
    return part;
}
