// The FIBs a reader thread frames from a live input (standard input, a
// network source), queued for the delivery thread that takes them. The
// queue is bounded: a reader that gets far ahead of delivery waits for
// room rather than grow it without end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "framing/input_report.h"
#include "source.h"

class FibQueue {
public:
    static constexpr size_t kMaxFibs = 32768;

    // The reader's side. WaitForRoom waits until fewer than kMaxFibs are
    // queued; false once the queue is abandoned (the reader should end).
    bool WaitForRoom();
    // Appends whole FIBs (fibs.size() a multiple of 32); fibsPerFrame is
    // the size of a delivery that asks for one frame from now on.
    void Push(const std::vector<uint8_t> &fibs, uint32_t fibsPerFrame);
    // The same, for FIBs in which the frame size changes: changes holds
    // where (FIB indices counted as firstFib is, the index of fibs' first),
    // so that a delivery of one frame never spans a change.
    void Push(const std::vector<uint8_t> &fibs, const std::vector<FrameSizeChange> &changes, uint64_t firstFib,
              uint32_t fibsPerFrame);
    // No more FIBs come.
    void End();

    // The owner's side: lets the reader go.
    void Abandon();

    // The taker's side. Waits until a delivery's worth of FIBs is queued
    // (fibsPerDelivery, or one frame's worth for 0; at most kMaxFibs), the
    // input has ended, or stop is raised, and moves up to that many FIBs
    // into *out. Returns the FIBs taken: 0 at the end or on stop.
    // *frameSize, when given: the frame size of the first FIB taken.
    size_t Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop,
                uint32_t *frameSize = nullptr);
    // Wakes a Take waiting in another thread so that it sees stop.
    void WakeWaiters();
    // Waits until the first FIBs were pushed or the input ended, at most
    // until the deadline; true when FIBs came.
    bool WaitForFirst(std::chrono::steady_clock::time_point deadline);

    // The frame size of the next FIB to be taken (of the last pushed when
    // none waits).
    uint32_t FibsPerFrame() const;

    // FibSource::Next of a live source: a delivery of at most limit FIBs
    // (0: no limit) taken into *buffer, numbered from the first FIB taken.
    FibSource::Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer,
                         FibSource::Batch *batch, const std::atomic<bool> &stop);

private:
    size_t Queued() const; // FIBs; the caller holds the lock
    // The frame size at the head, and one frame's worth from there (never
    // across a change of the size); the caller holds the lock.
    uint32_t SizeAtHead() const;
    size_t FrameAtHead() const;
    void NoteSize(uint64_t fromFib, uint32_t fibsPerFrame); // the caller holds the lock

    struct SizeFrom {
        uint64_t fib; // index among the FIBs pushed
        uint32_t fibsPerFrame;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> bytes_; // FIBs; those before head_ are taken
    size_t head_ = 0;
    uint64_t pushed_ = 0;
    uint64_t taken_ = 0;    // FIBs handed out by Next
    uint64_t consumed_ = 0; // FIBs taken by Take
    mutable std::deque<SizeFrom> sizes_; // frame sizes from the head on, each until the next
    uint32_t fibsPerFrame_ = 0;
    bool ended_ = false;
    bool abandoned_ = false;
};
