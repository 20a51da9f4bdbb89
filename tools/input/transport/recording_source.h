// A recording held in memory played as a source: its FIBs in order from
// the first, again from the first when it loops. One delivery of a frame's
// worth never spans a change of the frame size, nor the end of the
// recording.
#pragma once

#include <cstddef>
#include <memory>

#include "source.h"
#include "transport/recording.h"

class RecordingSource : public FibSource {
public:
    RecordingSource(std::shared_ptr<const Recording> recording, bool loop);

    Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer, Batch *batch,
              const std::atomic<bool> &stop) override;
    int Format() const override { return recording_->format; }
    int TransmissionMode() const override { return mode_; }
    SourceCounters Counters() const override;

private:
    std::shared_ptr<const Recording> recording_;
    bool loop_;
    size_t position_ = 0;   // next FIB within the recording
    uint64_t handedOut_ = 0; // FIBs handed out, over every loop
    int mode_;
};
