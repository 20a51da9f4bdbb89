#include "stdin_stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

#include "demodsim.h"
#include "eti_frame.h"
#include "input_framer.h"
#include "input_monitor.h"

struct StdinStream::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint8_t> queue; // FIB bytes; those before head are taken
    size_t head = 0;
    bool ended = false;
    bool abandoned = false;
    int format = 0;
    int transmissionMode = 0;
    uint32_t fibsPerFrame = 0;
    std::shared_ptr<InputMonitor> monitor;

    size_t QueuedFibs() const { return (queue.size() - head) / kFibSize; }
};

namespace {

// A reader that gets far ahead of delivery waits rather than grow the queue
// without bound.
constexpr size_t kMaxQueuedFibs = 32768;

// One reader at a time: a reader left behind by an earlier recording
// finishes its read before a new one starts (the new one finds the frames
// again by their sync).
std::mutex g_readerTurn;

void UseBinaryInput() {
#if defined(_WIN32)
    _setmode(0, _O_BINARY);
#endif
}

// Reads what is available, up to count bytes; 0 at the end of the input or
// on an error.
size_t ReadInput(uint8_t *buffer, size_t count) {
#if defined(_WIN32)
    const int got = _read(0, buffer, static_cast<unsigned>(count));
    return got > 0 ? static_cast<size_t>(got) : 0;
#else
    ssize_t got;
    do {
        got = read(0, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<size_t>(got) : 0;
#endif
}

void ReadStandardInput(std::shared_ptr<StdinStream::Shared> shared) {
    std::lock_guard<std::mutex> turn(g_readerTurn);
    UseBinaryInput();
    InputFramer framer;
    FramerOutput out;
    std::vector<uint8_t> buffer(kEtiFrameSize);
    bool ended = false;
    while (!ended) {
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->changed.wait(lock, [&] {
                return shared->abandoned || shared->QueuedFibs() < kMaxQueuedFibs;
            });
            if (shared->abandoned) break;
        }
        const size_t got = ReadInput(buffer.data(), buffer.size());
        if (got == 0) {
            framer.Finish(&out);
            ended = true;
        } else {
            framer.Feed(buffer.data(), got, &out);
        }
        // Nothing recognisable: the input ends here, as at its end.
        if (framer.Rejected()) ended = true;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->queue.insert(shared->queue.end(), out.fibs.begin(), out.fibs.end());
            shared->format = framer.Format();
            shared->transmissionMode = framer.Format() == DEMODSIM_FORMAT_FIC ? 0 : out.transmissionMode;
            shared->fibsPerFrame = out.fibsPerFrame;
        }
        out.fibs.clear();
        shared->monitor->Publish(&out, framer.Rejected() ? -1 : framer.Format() != DEMODSIM_FORMAT_NONE ? 1 : 0,
                                 ended);
        shared->changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->ended = true;
    }
    shared->changed.notify_all();
}

} // namespace

StdinStream::StdinStream(std::shared_ptr<InputMonitor> monitor) : shared_(std::make_shared<Shared>()) {
    shared_->monitor = std::move(monitor);
}

StdinStream::~StdinStream() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->abandoned = true;
    }
    shared_->changed.notify_all();
}

bool StdinStream::StartReader() {
    if (readerStarted_) return true;
    try {
        std::thread(ReadStandardInput, shared_).detach();
    } catch (...) {
        return false;
    }
    readerStarted_ = true;
    return true;
}

size_t StdinStream::Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out,
                         const std::atomic<bool> &stop) {
    Shared &s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto wanted = [&]() -> size_t { return fibsPerDelivery != 0 ? fibsPerDelivery : s.fibsPerFrame; };
    s.changed.wait(lock, [&] {
        // A delivery larger than the queue's bound takes what the bound allows.
        return stop.load() || s.ended ||
               (wanted() != 0 && s.QueuedFibs() >= std::min(wanted(), kMaxQueuedFibs));
    });
    if (stop.load()) return 0;
    const size_t fibs = std::min(s.QueuedFibs(), wanted());
    const auto first = s.queue.begin() + static_cast<ptrdiff_t>(s.head);
    out->assign(first, first + static_cast<ptrdiff_t>(fibs * kFibSize));
    s.head += fibs * kFibSize;
    if (s.head >= s.queue.size() / 2) { // keep the queue from creeping through memory
        s.queue.erase(s.queue.begin(), s.queue.begin() + static_cast<ptrdiff_t>(s.head));
        s.head = 0;
    }
    lock.unlock();
    s.changed.notify_all(); // the reader may be waiting for room
    return fibs;
}

void StdinStream::WakeWaiters() {
    { std::lock_guard<std::mutex> lock(shared_->mutex); }
    shared_->changed.notify_all();
}

int StdinStream::Format() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->format;
}

int StdinStream::TransmissionMode() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->transmissionMode;
}

uint32_t StdinStream::FibsPerFrame() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->fibsPerFrame;
}
