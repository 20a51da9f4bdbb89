#include "pacing.h"

#include "demodlib.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr nanoseconds kFrameDuration = milliseconds(24);

// Realtime pace: after a stall longer than this (a debugger, input that
// arrived late) the schedule starts afresh instead of racing to catch up,
// which could overrun the library's ring.
constexpr nanoseconds kMaxLag = milliseconds(240);

// Fast pace. The library's worker drains its ring, then sleeps 200 ms
// whenever fewer than 32 bytes are buffered, and the ring holds at most 1023
// whole FIBs (32767 bytes): whatever arrives during one such sleep must stay
// within 1023 FIBs. Bursts of at most 255 FIBs follow each other with at
// least 68 ms from the end of one to the start of the next, so five bursts
// span more than 4 x 68 = 272 ms: a sleep sees at most four, 1020 FIBs,
// even when the worker wakes up to 72 ms late on a loaded machine, however
// long a burst was drawn out by preemption. That moves about 3750 FIBs a
// second.
constexpr uint32_t kBurstFibs = 255;
constexpr nanoseconds kBurstSpacing = milliseconds(68);
// A burst into a ring known to be empty may take all it holds whole, and
// the next one waits four spacings (272 ms) after it: no sleep sees more
// than this burst.
constexpr uint32_t kEmptyRingBurstFibs = 4 * kBurstFibs;

} // namespace

void DeliveryPacer::Reset(int pace, uint32_t fibsPerFrame, Clock::time_point now) {
    pace_ = pace;
    fibsPerFrame_ = fibsPerFrame != 0 ? fibsPerFrame : 3;
    base_ = now;
    fibsSinceBase_ = 0;
    inBurst_ = false;
    burstFibs_ = 0;
    burstLimit_ = kBurstFibs;
    nextBurst_ = now;
}

void DeliveryPacer::RingEmptied(Clock::time_point now) {
    if (pace_ != DEMODSIM_PACE_FAST) return;
    inBurst_ = true;
    burstFibs_ = 0;
    burstLimit_ = kEmptyRingBurstFibs;
    nextBurst_ = now;
}

bool DeliveryPacer::JoinsCurrentBurst(uint32_t fibs) const {
    // A delivery larger than a whole burst still gets a burst of its own.
    return inBurst_ && burstFibs_ + uint64_t{fibs} <= burstLimit_;
}

DeliveryPacer::Clock::time_point DeliveryPacer::NextSlot(uint32_t fibs) const {
    if (pace_ == DEMODSIM_PACE_REALTIME)
        return base_ + nanoseconds(kFrameDuration.count() * static_cast<int64_t>(fibsSinceBase_) /
                                   fibsPerFrame_);
    if (pace_ == DEMODSIM_PACE_FLOOD) return Clock::time_point{};
    return JoinsCurrentBurst(fibs) ? Clock::time_point{} : nextBurst_;
}

void DeliveryPacer::Commit(uint32_t fibs, Clock::time_point deliveredAt) {
    if (pace_ == DEMODSIM_PACE_REALTIME) {
        if (deliveredAt - NextSlot(fibs) > kMaxLag) {
            base_ = deliveredAt;
            fibsSinceBase_ = 0;
        }
        fibsSinceBase_ += fibs;
        return;
    }
    if (pace_ == DEMODSIM_PACE_FLOOD) return;
    if (!JoinsCurrentBurst(fibs)) {
        inBurst_ = true;
        burstFibs_ = 0;
        burstLimit_ = kBurstFibs;
    }
    burstFibs_ += fibs;
    // One spacing for every 255 FIBs (or part) the burst has taken.
    nextBurst_ = deliveredAt + kBurstSpacing * ((burstFibs_ + kBurstFibs - 1) / kBurstFibs);
}
