// Standard input as a live source of FIBs. A reader thread of its own reads
// the input as it arrives (so a stalled pipe never holds up Stop) and queues
// the FIBs; the delivery thread takes them from the queue.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "source.h"

class InputMonitor;

class StdinStream : public FibSource {
public:
    // The framing of the input is reported to monitor as it goes.
    explicit StdinStream(std::shared_ptr<InputMonitor> monitor);
    // Lets the reader go: it ends after the read under way.
    ~StdinStream() override;
    StdinStream(const StdinStream &) = delete;
    StdinStream &operator=(const StdinStream &) = delete;

    // Starts the reader once; later calls do nothing. False when no thread
    // could be made.
    bool StartReader();
    bool Begin() override { return StartReader(); }
    Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer, Batch *batch,
              const std::atomic<bool> &stop) override;
    void Wake() override { WakeWaiters(); }
    SourceCounters Counters() const override;

    // Waits until a delivery's worth of FIBs is queued (fibsPerDelivery, or
    // one frame's worth for 0), the input has ended, or stop is raised, and
    // moves up to that many FIBs into *out. Returns the FIBs taken: 0 at the
    // end of the input or on stop.
    size_t Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop);
    // Wakes a Take waiting in another thread so that it sees stop.
    void WakeWaiters();

    int Format() const override;
    int TransmissionMode() const override;
    uint32_t FibsPerFrame() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    bool readerStarted_ = false;
};
