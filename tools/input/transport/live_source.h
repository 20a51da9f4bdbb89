// What the live sources (standard input or a file read as it arrives, a
// network source) share: the state their reader thread fills (the queued
// FIBs, the framing's account, the format and mode found), the FibSource
// calls the driver makes on it, and the start of a detached reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "source.h"
#include "transport/fib_queue.h"

class InputMonitor;

// Shared between the source and its reader thread, which may outlive it.
struct LiveSourceState {
    FibQueue queue;
    std::shared_ptr<InputMonitor> monitor; // the framing's account, as for the other inputs
    mutable std::mutex mutex;              // guards format, mode and what a source adds
    int format = 0;
    int transmissionMode = 0;
};

class LiveFibSource : public FibSource {
public:
    Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer, Batch *batch,
              const std::atomic<bool> &stop) override;
    void Wake() override { WakeWaiters(); }
    // Wakes a wait for FIBs in another thread so that it sees stop.
    void WakeWaiters();
    SourceCounters Counters() const override;
    int Format() const override;
    int TransmissionMode() const override;
    uint32_t FibsPerFrame() const;

protected:
    virtual LiveSourceState &Live() const = 0;
};

// Starts body on a thread of its own, left to run to its end, the first
// time (*started then set); later calls do nothing. False when no thread
// could be made.
template <class Body>
bool StartDetachedOnce(bool *started, Body &&body) {
    if (*started) return true;
    try {
        std::thread(std::forward<Body>(body)).detach();
    } catch (...) {
        return false;
    }
    *started = true;
    return true;
}
