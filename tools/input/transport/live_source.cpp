// The FibSource calls of a live source, answered from its reader's state.
#include "transport/live_source.h"

#include "transport/input_monitor.h"

FibSource::Pull LiveFibSource::Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer,
                                    Batch *batch, const std::atomic<bool> &stop) {
    // The queue locks for itself, so live.mutex stays free and a wait for FIBs here does not hold
    // up Format or TransmissionMode.
    return Live().queue.Next(fibsPerDelivery, limit, buffer, batch, stop);
}

void LiveFibSource::WakeWaiters() { Live().queue.WakeWaiters(); }

SourceCounters LiveFibSource::Counters() const { return Live().monitor->Snapshot(); }

int LiveFibSource::Format() const {
    const LiveSourceState &live = Live();
    // The reader thread may be writing the format meanwhile, so it is copied under the lock; 0 is
    // its value until one is set.
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.format;
}

int LiveFibSource::TransmissionMode() const {
    const LiveSourceState &live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    return live.transmissionMode;
}

uint32_t LiveFibSource::FibsPerFrame() const { return Live().queue.FibsPerFrame(); }
