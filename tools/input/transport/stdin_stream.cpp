#include "transport/stdin_stream.h"

#include <mutex>
#include <thread>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

#include "input_codes.h"
#include "framing/eti_frame.h"
#include "transport/fib_queue.h"
#include "framing/input_framer.h"
#include "transport/input_monitor.h"

struct StdinStream::Shared {
    FibQueue queue;
    std::mutex mutex; // guards what follows
    int format = 0;
    int transmissionMode = 0;
    std::shared_ptr<InputMonitor> monitor;
};

namespace {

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
        if (!shared->queue.WaitForRoom()) break;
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
            shared->format = framer.Format();
            shared->transmissionMode = framer.Format() == kInputFormatFic ? 0 : out.transmissionMode;
        }
        shared->queue.Push(out.fibs, out.fibsPerFrame);
        out.fibs.clear();
        shared->monitor->Publish(&out, framer.Rejected() ? -1 : framer.Format() != kInputFormatNone ? 1 : 0,
                                 ended);
    }
    shared->queue.End();
}

} // namespace

StdinStream::StdinStream(std::shared_ptr<InputMonitor> monitor) : shared_(std::make_shared<Shared>()) {
    shared_->monitor = std::move(monitor);
}

StdinStream::~StdinStream() { shared_->queue.Abandon(); }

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

size_t StdinStream::Take(uint32_t fibsPerDelivery, std::vector<uint8_t> *out, const std::atomic<bool> &stop) {
    return shared_->queue.Take(fibsPerDelivery, out, stop);
}

FibSource::Pull StdinStream::Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer,
                                  Batch *batch, const std::atomic<bool> &stop) {
    return shared_->queue.Next(fibsPerDelivery, limit, buffer, batch, stop);
}

SourceCounters StdinStream::Counters() const { return shared_->monitor->Snapshot(); }

void StdinStream::WakeWaiters() { shared_->queue.WakeWaiters(); }

int StdinStream::Format() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->format;
}

int StdinStream::TransmissionMode() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->transmissionMode;
}

uint32_t StdinStream::FibsPerFrame() const { return shared_->queue.FibsPerFrame(); }
