// The window, lock and end-of-input account the stream framers share.
#include "framing/stream_framer.h"

#include <string>

void StreamFramer::Feed(const uint8_t *bytes, size_t count, FramerOutput *out) {
    window_.Append(bytes, count);
    Process(out, false);
}

void StreamFramer::Finish(FramerOutput *out) {
    Process(out, true);
    const uint64_t left = window_.Size();
    const uint64_t end = window_.Offset() + left;
    if (locked_ && left > 0) {
        out->counts.tailBytes += left;
        out->Note("input: the last " + std::to_string(left) + " bytes (an incomplete " + unit_ + ") are left out");
    } else if (!locked_ && end > skipFrom_) {
        const uint64_t skipped = end - skipFrom_;
        out->counts.bytesSkipped += skipped;
        out->Note("input: " + std::to_string(skipped) + " bytes from offset " + std::to_string(skipFrom_) +
                  " to the end hold no " + searchedFor_);
    }
    window_.Consume(left);
    skipFrom_ = window_.Offset();
}

uint64_t StreamFramer::Relock(FramerOutput *out) {
    const uint64_t at = window_.Offset();
    const uint64_t skipped = at - skipFrom_;
    const bool first = !everLocked_;
    locked_ = true;
    everLocked_ = true;
    skipFrom_ = at;
    out->counts.bytesSkipped += skipped;
    if (skipped == 0 || !first) return skipped;
    out->Note("input: " + std::to_string(skipped) + " " + leading_ + " before the first " + unit_ + " (offset " +
              std::to_string(at) + ") skipped");
    return 0;
}
