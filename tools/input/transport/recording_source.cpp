#include "transport/recording_source.h"

#include <algorithm>
#include <cstdint>

#include "framing/eti_frame.h"

RecordingSource::RecordingSource(std::shared_ptr<const Recording> recording, bool loop)
    : recording_(std::move(recording)), loop_(loop), mode_(recording_->transmissionMode) {}

FibSource::Pull RecordingSource::Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *,
                                      Batch *batch, const std::atomic<bool> &) {
    const Recording &recording = *recording_;
    if (position_ == recording.FibCount()) {
        if (!loop_ || recording.FibCount() == 0) return Pull::kEnded;
        position_ = 0;
    }
    int mode = 0;
    size_t nextChange = SIZE_MAX;
    const uint32_t perFrame = recording.FibsPerFrameAt(position_, &mode, &nextChange);
    if (mode != 0) mode_ = mode;
    size_t wanted = fibsPerDelivery != 0 ? fibsPerDelivery : perFrame;
    if (fibsPerDelivery == 0) wanted = std::min(wanted, nextChange - position_);
    if (limit != 0) wanted = static_cast<size_t>(std::min<uint64_t>(wanted, limit));
    batch->fibs = static_cast<uint32_t>(std::min(wanted, recording.FibCount() - position_));
    batch->data = recording.fibs.data() + position_ * kFibSize;
    batch->fibsPerFrame = perFrame;
    batch->first = StreamPosition{};
    batch->first.fib = handedOut_;
    position_ += batch->fibs;
    handedOut_ += batch->fibs;
    return Pull::kFibs;
}

SourceCounters RecordingSource::Counters() const {
    SourceCounters counters;
    counters.input = recording_->framing.counts;
    counters.logLinesDropped = recording_->framing.log.Dropped();
    counters.state = 1;
    counters.ended = true;
    return counters;
}
