#include "transport/fib_queue.h"

#include <algorithm>

#include "framing/eti_frame.h"

size_t FibQueue::Queued() const { return (bytes_.size() - head_) / kFibSize; }

bool FibQueue::WaitForRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return abandoned_ || Queued() < kMaxFibs; });
    return !abandoned_;
}

void FibQueue::NoteSize(uint64_t fromFib, uint32_t fibsPerFrame) {
    if (fibsPerFrame == 0) return;
    if (!sizes_.empty() && sizes_.back().fib == fromFib) sizes_.back().fibsPerFrame = fibsPerFrame;
    else if (sizes_.empty() || sizes_.back().fibsPerFrame != fibsPerFrame) sizes_.push_back({fromFib, fibsPerFrame});
    // (At most one entry per FIB queued, and those behind the head go in
    // SizeAtHead: bounded as the FIBs are.)
}

void FibQueue::Push(const std::vector<uint8_t> &fibs, uint32_t fibsPerFrame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        NoteSize(pushed_, fibsPerFrame);
        bytes_.insert(bytes_.end(), fibs.begin(), fibs.end());
        pushed_ += fibs.size() / kFibSize;
        fibsPerFrame_ = fibsPerFrame;
    }
    changed_.notify_all();
}

void FibQueue::Push(const std::vector<uint8_t> &fibs, const std::vector<FrameSizeChange> &changes, uint64_t firstFib,
                    uint32_t fibsPerFrame) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t count = fibs.size() / kFibSize;
        // The size the first of them is in: the last change up to it, else
        // the size before them.
        uint32_t atStart = sizes_.empty() ? fibsPerFrame : sizes_.back().fibsPerFrame;
        for (const FrameSizeChange &change : changes)
            if (change.fromFib <= firstFib) atStart = change.fibsPerFrame;
        NoteSize(pushed_, atStart);
        for (const FrameSizeChange &change : changes)
            if (change.fromFib > firstFib && change.fromFib < firstFib + count)
                NoteSize(pushed_ + (change.fromFib - firstFib), change.fibsPerFrame);
        bytes_.insert(bytes_.end(), fibs.begin(), fibs.end());
        pushed_ += count;
        fibsPerFrame_ = fibsPerFrame;
    }
    changed_.notify_all();
}

uint32_t FibQueue::SizeAtHead() const {
    while (sizes_.size() > 1 && sizes_[1].fib <= consumed_) sizes_.pop_front();
    return sizes_.empty() ? fibsPerFrame_ : sizes_.front().fibsPerFrame;
}

size_t FibQueue::FrameAtHead() const {
    size_t frame = SizeAtHead();
    if (sizes_.size() > 1) frame = static_cast<size_t>(std::min<uint64_t>(frame, sizes_[1].fib - consumed_));
    return frame;
}

void FibQueue::End() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void FibQueue::Abandon() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

size_t FibQueue::Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop,
                      uint32_t *frameSize) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto wanted = [&]() -> size_t { return fibsPerDelivery != 0 ? fibsPerDelivery : FrameAtHead(); };
    changed_.wait(lock, [&] {
        // A delivery larger than the queue's bound takes what the bound allows.
        return stop.load() || ended_ || (wanted() != 0 && Queued() >= std::min(wanted(), kMaxFibs));
    });
    if (stop.load()) return 0;
    const size_t fibs = std::min(Queued(), wanted() != 0 ? wanted() : Queued());
    if (frameSize != nullptr) *frameSize = SizeAtHead();
    const auto first = bytes_.begin() + static_cast<ptrdiff_t>(head_);
    out->assign(first, first + static_cast<ptrdiff_t>(fibs * kFibSize));
    head_ += fibs * kFibSize;
    consumed_ += fibs;
    if (head_ >= bytes_.size() / 2) { // keep the queue from creeping through memory
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(head_));
        head_ = 0;
    }
    lock.unlock();
    changed_.notify_all(); // the reader may be waiting for room
    return fibs;
}

void FibQueue::WakeWaiters() {
    { std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
}

bool FibQueue::WaitForFirst(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return pushed_ > 0 || ended_; });
    return pushed_ > 0;
}

uint32_t FibQueue::FibsPerFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return SizeAtHead();
}

FibSource::Pull FibQueue::Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer,
                               FibSource::Batch *batch, const std::atomic<bool> &stop) {
    // A live source takes at most fibsPerDelivery FIBs (0: one frame, 3 or 4).
    if (limit != 0 && (fibsPerDelivery == 0 || fibsPerDelivery > limit))
        fibsPerDelivery =
            static_cast<uint32_t>(std::min<uint64_t>(fibsPerDelivery == 0 ? 3 : fibsPerDelivery, limit));
    uint32_t frameSize = 0;
    const size_t taken = Take(fibsPerDelivery, buffer, stop, &frameSize);
    if (taken == 0) return stop.load() ? FibSource::Pull::kNothingYet : FibSource::Pull::kEnded;
    batch->data = buffer->data();
    batch->fibs = static_cast<uint32_t>(taken);
    batch->fibsPerFrame = frameSize;
    batch->first = StreamPosition{};
    batch->first.fib = taken_;
    taken_ += taken;
    return FibSource::Pull::kFibs;
}
