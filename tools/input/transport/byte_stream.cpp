#include "transport/byte_stream.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "framing/eti_frame.h"
#include "framing/input_framer.h"
#include "input_codes.h"
#include "transport/fib_queue.h"
#include "transport/input_monitor.h"

struct ByteStream::Shared : LiveSourceState {
    std::unique_ptr<ByteInput> input; // the reader thread's alone once it runs
    std::atomic<bool> loop{false};
    std::atomic<size_t> peakHeld{0};
    int endStatus = kInputOk; // once ended without FIBs; guarded by mutex
};

namespace {

constexpr size_t kReadSize = 65536;

// Reads what is available, up to count bytes, from a descriptor; 0 at the
// end or on an error.
size_t ReadDescriptor(int fd, uint8_t *buffer, size_t count, bool *failed) {
#if defined(_WIN32)
    const int got = _read(fd, buffer, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
#else
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
#endif
    if (got < 0) *failed = true;
    return got > 0 ? static_cast<size_t>(got) : 0;
}

// One reader of standard input at a time (see StandardInput). The turn is
// taken on the reader's thread and given back by whoever lets the reader
// go, often another thread: a flag under a mutex, not a mutex held across
// threads.
std::mutex g_standardInputMutex;
std::condition_variable g_standardInputFree;
bool g_standardInputTaken = false;

class StandardInputReader : public ByteInput {
public:
    ~StandardInputReader() override { Close(); }
    bool Open() override {
        {
            std::unique_lock<std::mutex> lock(g_standardInputMutex);
            g_standardInputFree.wait(lock, [] { return !g_standardInputTaken; });
            g_standardInputTaken = true;
        }
        haveTurn_ = true;
#if defined(_WIN32)
        _setmode(0, _O_BINARY);
#endif
        return true;
    }
    size_t Read(uint8_t *buffer, size_t count, bool *failed) override {
        return ReadDescriptor(0, buffer, count, failed);
    }
    void Close() override {
        if (!haveTurn_) return;
        haveTurn_ = false;
        {
            std::lock_guard<std::mutex> lock(g_standardInputMutex);
            g_standardInputTaken = false;
        }
        g_standardInputFree.notify_all();
    }

private:
    bool haveTurn_ = false;
};

class FileReader : public ByteInput {
public:
    explicit FileReader(std::string path) : path_(std::move(path)) {}
    ~FileReader() override { Close(); }
    bool Open() override {
        opening_ = true;
#if defined(_WIN32)
        fd_ = _open(path_.c_str(), _O_RDONLY | _O_BINARY);
#else
        do {
            fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR && !unblocked_.load());
#endif
        opening_ = false;
        return fd_ >= 0;
    }
    void Unblock() override {
#if !defined(_WIN32)
        // Being a writer for a moment lets a reader's open of a FIFO
        // return; it then reads the end at once.
        unblocked_ = true;
        struct stat info;
        if (!opening_.load() || stat(path_.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
        const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) close(writer);
#endif
    }
    size_t Read(uint8_t *buffer, size_t count, bool *failed) override {
        return ReadDescriptor(fd_, buffer, count, failed);
    }
    bool Rewind() override {
#if defined(_WIN32)
        return _lseeki64(fd_, 0, SEEK_SET) == 0;
#else
        return lseek(fd_, 0, SEEK_SET) == 0;
#endif
    }

    void Close() override {
        if (fd_ < 0) return;
#if defined(_WIN32)
        _close(fd_);
#else
        close(fd_);
#endif
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> opening_{false};
    std::atomic<bool> unblocked_{false};
};

// Why an input that gave no FIB gave none, as a recording file would be
// refused.
int StatusWithoutFibs(const InputFramer &framer, const FramerOutput &out, bool opened, uint64_t bytes) {
    if (!opened) return kInputErrorOpen;
    if (framer.Rejected()) return kInputErrorFormat;
    if (bytes == 0) return kInputErrorEmpty;
    if (out.counts.tailBytes > 0 && out.counts.tailBytes == bytes) return kInputErrorTruncated;
    return kInputErrorFormat;
}

void ReadInput(std::shared_ptr<ByteStream::Shared> shared) {
    ByteInput &input = *shared->input;
    const bool opened = input.Open();
    auto framer = std::make_unique<InputFramer>();
    FramerOutput out;
    std::vector<uint8_t> buffer(kReadSize);
    uint64_t bytes = 0;      // read so far, over every loop
    uint64_t fibsPushed = 0;
    bool ended = !opened;
    while (!ended) {
        if (!shared->queue.WaitForRoom()) break;
        bool failed = false;
        const size_t got = input.Read(buffer.data(), buffer.size(), &failed);
        if (got == 0) {
            framer->Finish(&out);
            // Played in a loop: the same bytes again through a fresh framer,
            // as long as the first pass gave FIBs.
            if (!failed && shared->loop.load() && fibsPushed + out.fibs.size() / kFibSize > 0 && input.Rewind())
                framer = std::make_unique<InputFramer>();
            else
                ended = true;
        } else {
            bytes += got;
            framer->Feed(buffer.data(), got, &out);
            out.counts.bytesRead = bytes;
        }
        shared->peakHeld = std::max(shared->peakHeld.load(), buffer.capacity() + framer->BytesHeld());
        // Nothing recognisable: the input ends here, as at its end.
        if (framer->Rejected()) ended = true;
        fibsPushed += out.fibs.size() / kFibSize;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->format = framer->Format() != kInputFormatNone ? framer->Format() : shared->format;
            shared->transmissionMode = shared->format == kInputFormatFic ? 0 : out.transmissionMode;
            if (ended && fibsPushed == 0) shared->endStatus = StatusWithoutFibs(*framer, out, opened, bytes);
        }
        shared->queue.Push(out.fibs, out.changes, out.counts.fibsUsed - out.fibs.size() / kFibSize, out.fibsPerFrame);
        out.fibs.clear();
        out.changes.clear();
        const int state = framer->Rejected() ? -1 : shared->format != kInputFormatNone ? 1 : 0;
        shared->monitor->Publish(&out, state, ended);
    }
    if (!opened) {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->endStatus = kInputErrorOpen;
        }
        shared->monitor->Publish(&out, 0, true);
    }
    input.Close();
    shared->queue.End();
}

} // namespace

std::unique_ptr<ByteInput> StandardInput() { return std::make_unique<StandardInputReader>(); }

std::unique_ptr<ByteInput> FileInput(const std::string &path) { return std::make_unique<FileReader>(path); }

ByteStream::ByteStream(std::unique_ptr<ByteInput> input, std::shared_ptr<InputMonitor> monitor)
    : shared_(std::make_shared<Shared>()) {
    shared_->input = std::move(input);
    shared_->monitor = std::move(monitor);
}

ByteStream::~ByteStream() {
    shared_->queue.Abandon();
    if (readerStarted_) shared_->input->Unblock();
}

// Detached: a read, or a FIFO's open, may wait without end; it holds only
// the shared state, which outlives the stream.
bool ByteStream::StartReader() {
    return StartDetachedOnce(&readerStarted_, [shared = shared_] { ReadInput(shared); });
}

void ByteStream::SetLoop(bool loop) { shared_->loop = loop; }

ByteStream::First ByteStream::WaitForFirst(std::chrono::steady_clock::time_point deadline) {
    if (shared_->queue.WaitForFirst(deadline)) return First::kFibs;
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->endStatus != kInputOk ? First::kNoFibs : First::kTimedOut;
}

int ByteStream::EndStatus() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->endStatus;
}

LiveSourceState &ByteStream::Live() const { return *shared_; }

size_t ByteStream::PeakBytesHeld() const { return shared_->peakHeld.load(); }
