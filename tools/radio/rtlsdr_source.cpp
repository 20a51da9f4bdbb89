// The RTL-SDR dongle source: librtlsdr loaded at run time, its functions
// found by name, its asynchronous reading on a thread of the source's own.
#include "radio/rtlsdr_source.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace radio {

// librtlsdr's C interface, as its header declares it (cdecl on Windows too).
struct RtlSdrSource::Library {
    using GetDeviceCount = uint32_t (*)();
    using OpenDevice = int (*)(void **device, uint32_t index);
    using CloseDevice = int (*)(void *device);
    using SetUint = int (*)(void *device, uint32_t value);
    using SetInt = int (*)(void *device, int value);
    using ResetBuffer = int (*)(void *device);
    using BlockCallback = void (*)(unsigned char *bytes, uint32_t size, void *context);
    using ReadAsync = int (*)(void *device, BlockCallback callback, void *context, uint32_t buffers,
                              uint32_t bufferBytes);
    using CancelAsync = int (*)(void *device);

    // Set by Load and released by the destructor. The function pointers below point into this
    // library, so they may be called only while it stays loaded.
    void *handle = nullptr;
    GetDeviceCount getDeviceCount = nullptr;
    OpenDevice open = nullptr;
    CloseDevice close = nullptr;
    SetUint setSampleRate = nullptr;
    SetUint setCenterFreq = nullptr;
    SetInt setFreqCorrection = nullptr;
    SetInt setTunerGainMode = nullptr;
    SetInt setTunerGain = nullptr;
    ResetBuffer resetBuffer = nullptr;
    ReadAsync readAsync = nullptr;
    CancelAsync cancelAsync = nullptr;

    // Unloading takes the code behind every pointer away, so the device must be closed and the
    // streaming thread joined before this runs. Close keeps that order.
    ~Library() {
#if defined(_WIN32)
        if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
#else
        if (handle != nullptr) dlclose(handle);
#endif
    }

    // On failure a handle that was opened stays set, and the destructor releases it when Open's
    // call to Close deletes this object.
    bool Load(const std::string &name, const std::string &source, std::string *problem) {
#if defined(_WIN32)
        // No system dialog for a library that is missing or broken: the one line says it.
        const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle = reinterpret_cast<void *>(LoadLibraryA(name.c_str()));
        // The error mode belongs to the whole process, so the previous one is put back right after
        // the load.
        SetErrorMode(mode);
#else
        // RTLD_NOW resolves what the library itself depends on here, so a broken one fails in this
        // call and not in the middle of streaming.
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle == nullptr) {
            *problem = source + " needs the RTL-SDR library (" + name + "), which is not installed here";
            return false;
        }
        // Holds the first name that was not found. The lookups all run, and one check after them
        // decides.
        const char *missing = nullptr;
        Find("rtlsdr_get_device_count", &getDeviceCount, &missing);
        Find("rtlsdr_open", &open, &missing);
        Find("rtlsdr_close", &close, &missing);
        Find("rtlsdr_set_sample_rate", &setSampleRate, &missing);
        Find("rtlsdr_set_center_freq", &setCenterFreq, &missing);
        Find("rtlsdr_set_freq_correction", &setFreqCorrection, &missing);
        Find("rtlsdr_set_tuner_gain_mode", &setTunerGainMode, &missing);
        Find("rtlsdr_set_tuner_gain", &setTunerGain, &missing);
        Find("rtlsdr_reset_buffer", &resetBuffer, &missing);
        Find("rtlsdr_read_async", &readAsync, &missing);
        Find("rtlsdr_cancel_async", &cancelAsync, &missing);
        if (missing != nullptr) {
            *problem = source + " cannot use " + name + ": it is not the RTL-SDR library (it has no " + missing + ")";
            return false;
        }
        return true;
    }

private:
    template <typename Function> void Find(const char *symbol, Function *function, const char **missing) {
#if defined(_WIN32)
        // Through void (*)(void), which matches any function type, without a cast warning.
        const auto found = reinterpret_cast<void (*)(void)>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
        *function = reinterpret_cast<Function>(found);
#else
        *function = reinterpret_cast<Function>(dlsym(handle, symbol));
#endif
        // Only the first missing name is kept, as the message has room for one.
        if (*function == nullptr && *missing == nullptr) *missing = symbol;
    }
};

namespace {

// At two bytes a sample this is 16384 samples, which last 8 ms at 2048000 samples per second.
constexpr uint32_t kBlockBytes = 32768; // one block: 8 ms of samples (librtlsdr wants multiples of 512)
constexpr size_t kRingBlocks = 32;      // 256 ms between the dongle and Read
constexpr uint32_t kUsbBuffers = 8;     // librtlsdr's transfers in flight
// How long StopStreaming waits for the reading to end before it asks for the cancel again.
constexpr auto kCancelRetry = std::chrono::milliseconds(50);

} // namespace

// substr stops at the end of a shorter text, so an empty or short one simply compares unequal.
bool IsRtlSdrAddress(std::string_view text) { return text.substr(0, 9) == "rtlsdr://"; }

bool ParseRtlSdrAddress(std::string_view text, uint32_t *index, std::string *problem) {
    const std::string_view rest = IsRtlSdrAddress(text) ? text.substr(9) : std::string_view{};
    const bool digits =
        rest.size() <= 3 && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!IsRtlSdrAddress(text) || !digits) {
        *problem = "cannot use '" + std::string(text) + "': expected rtlsdr://INDEX (the dongle's number, 0 for the first)";
        return false;
    }
    uint32_t value = 0;
    // For "12" the value goes 0, 1, then 1 * 10 + 2 = 12.
    for (char c : rest) value = value * 10 + static_cast<uint32_t>(c - '0');
    *index = value;
    return true;
}

RtlSdrSource::~RtlSdrSource() { Close(); }

// The order matters: the thread uses device_ and library_, so it ends first; closing the device
// needs the library's code, so the library is deleted last. It may be called twice or after a
// half-finished Open, since each step checks for what is there.
void RtlSdrSource::Close() {
    StopStreaming();
    if (device_ != nullptr && library_ != nullptr) library_->close(device_);
    device_ = nullptr;
    delete library_;
    library_ = nullptr;
    blockAt_ = blockSize_ = 0;
}

// Cancels librtlsdr's reading until it has returned: a cancel that comes
// before the reading has started is not kept, so it is asked again.
void RtlSdrSource::StopStreaming() {
    // No thread runs before Open has succeeded or after an earlier Close.
    if (!streamer_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all(); // a callback waiting for room gives up
    while (!streamEnded_) {
        // The mutex is free during the cancel, because TakeBlock and Stream both need it before
        // the reading can return and be marked as ended.
        lock.unlock();
        library_->cancelAsync(device_);
        lock.lock();
        changed_.wait_for(lock, kCancelRetry, [this] { return streamEnded_; });
    }
    lock.unlock();
    // Joining also leaves streamer_ empty, which the next Open relies on: assigning to a
    // std::thread that is still joinable ends the program.
    streamer_.join();
}

void RtlSdrSource::Stream() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Close may come before this thread gets to run. The reading is then never started, and
        // streamEnded_ releases StopStreaming.
        if (stopping_) {
            streamEnded_ = true;
            changed_.notify_all();
            return;
        }
    }
    // Blocks for as long as the dongle streams, with TakeBlock called from inside it. It returns
    // after a cancel or when the reading fails.
    const int result = library_->readAsync(device_, &RtlSdrSource::TakeBlock, this, kUsbBuffers, kBlockBytes);
    std::lock_guard<std::mutex> lock(mutex_);
    streamEnded_ = true;
    streamResult_ = result;
    changed_.notify_all();
}

// On the streaming thread: the block joins the ring, waiting for room while
// Read is behind (so nothing is lost between the dongle and the receiver).
void RtlSdrSource::TakeBlock(unsigned char *bytes, uint32_t size, void *context) {
    RtlSdrSource &self = *static_cast<RtlSdrSource *>(context);
    std::unique_lock<std::mutex> lock(self.mutex_);
    // While this waits, the callback does not return to librtlsdr. NextBlock and Tune make room,
    // and StopStreaming ends the wait.
    self.changed_.wait(lock, [&self] { return self.ringCount_ < kRingBlocks || self.stopping_; });
    if (self.stopping_) return;
    // The slot after the newest block, wrapping round: with ringFirst_ 30 and ringCount_ 5 it is
    // 35 % 32 = 3.
    const size_t slot = (self.ringFirst_ + self.ringCount_) % kRingBlocks;
    // A slot holds kBlockBytes, so a longer block is cut rather than run into the next slot.
    const uint32_t kept = std::min(size, kBlockBytes);
    std::memcpy(self.ring_.data() + slot * kBlockBytes, bytes, kept);
    self.ringSizes_[slot] = kept;
    ++self.ringCount_;
    self.changed_.notify_all();
}

// The flag stays set until the next successful Open, so later Reads that need a new block end as
// well.
void RtlSdrSource::Interrupt() {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
}

// The ring's first block into block_, waiting at most readTimeoutMs.
bool RtlSdrSource::NextBlock(Status *status, std::string *problem) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a predicate, wait_for returns false only when the time is up and none of the three
    // conditions holds.
    const bool ready = changed_.wait_for(lock, std::chrono::milliseconds(options_.readTimeoutMs), [this] {
        return interrupted_ || ringCount_ > 0 || streamEnded_;
    });
    // Checked first, so an interruption wins over blocks that are still in the ring.
    if (interrupted_) {
        *status = Status::kEnded;
        *problem = name_ + " was interrupted";
        return false;
    }
    // Checked before the end of the stream, so blocks that arrived before the dongle went away are
    // still handed out.
    if (ringCount_ > 0) {
        const uint32_t size = ringSizes_[ringFirst_];
        std::memcpy(block_.data(), ring_.data() + ringFirst_ * kBlockBytes, size);
        ringFirst_ = (ringFirst_ + 1) % kRingBlocks;
        --ringCount_;
        // Wakes TakeBlock if it is waiting for room.
        changed_.notify_all();
        blockAt_ = 0;
        blockSize_ = size & ~uint32_t{1}; // whole pairs: blocks are multiples of 512
        return true;
    }
    if (!ready) {
        *status = Status::kStalled;
        *problem = "the RTL-SDR dongle " + name_ + " delivered no samples for " +
                   std::to_string(options_.readTimeoutMs) + " ms (after " +
                   SecondsOfSamples(bytesTaken_ / 2, settings_.sampleRate) + " of samples)";
        return false;
    }
    *status = Status::kFailed;
    *problem = "the RTL-SDR dongle " + name_ + " stopped delivering samples (error " + std::to_string(streamResult_) +
               "): was it unplugged?";
    return false;
}

bool RtlSdrSource::Open(uint32_t index, const TunerSettings &settings, const Options &options, std::string *problem) {
    // Opening again starts from nothing: the old thread, device and library go first.
    Close();
    options_ = options;
    settings_ = settings;
    name_ = "rtlsdr://" + std::to_string(index);
    library_ = new Library;
    if (!library_->Load(options.library, name_, problem)) {
        Close();
        return false;
    }
    const uint32_t count = library_->getDeviceCount();
    if (count == 0) {
        *problem = name_ + ": no RTL-SDR dongle is connected";
        Close();
        return false;
    }
    if (index >= count) {
        *problem = name_ + ": there " + (count == 1 ? "is 1 RTL-SDR dongle" : "are " + std::to_string(count) + " RTL-SDR dongles") +
                   " (rtlsdr://0" + (count > 1 ? " to rtlsdr://" + std::to_string(count - 1) : std::string()) + ")";
        Close();
        return false;
    }
    void *device = nullptr;
    const int opened = library_->open(&device, index);
    if (opened < 0 || device == nullptr) {
        *problem = "cannot open the RTL-SDR dongle " + name_ + " (error " + std::to_string(opened) +
                   "): another program may be using it, or this user may not use USB devices";
        Close();
        return false;
    }
    // From here on Close also closes the device, which the failures below depend on.
    device_ = device;
    // rtlsdr_set_freq_correction answers -2 for the correction it already has.
    const auto fail = [&](const char *what, int rc) {
        *problem = "the RTL-SDR dongle " + name_ + " refused " + what + " (error " + std::to_string(rc) + ")";
        Close();
        return false;
    };
    int rc = library_->setSampleRate(device_, settings.sampleRate);
    if (rc < 0) return fail("the sample rate", rc);
    if (settings.ppm != 0 && (rc = library_->setFreqCorrection(device_, settings.ppm)) < 0 && rc != -2)
        return fail("the frequency correction", rc);
    // A frequency of 0 leaves the dongle untuned, for a later Tune to set.
    if (settings.frequencyHz != 0 && (rc = library_->setCenterFreq(device_, settings.frequencyHz)) < 0)
        return fail("the frequency", rc);
    // 1 selects manual gain, and it has to come before the gain value, which applies only in that
    // mode.
    if ((rc = library_->setTunerGainMode(device_, settings.autoGain ? 0 : 1)) < 0) return fail("the gain mode", rc);
    if (!settings.autoGain && (rc = library_->setTunerGain(device_, settings.gainTenthsDb)) < 0)
        return fail("the gain", rc);
    if ((rc = library_->resetBuffer(device_)) < 0) return fail("to start streaming", rc);
    // Everything the thread shares is set before it starts, so no lock is needed here.
    block_.assign(kBlockBytes, 0);
    ring_.assign(kRingBlocks * kBlockBytes, 0);
    ringSizes_.assign(kRingBlocks, 0);
    ringFirst_ = ringCount_ = 0;
    interrupted_ = stopping_ = streamEnded_ = false;
    streamResult_ = 0;
    bytesTaken_ = 0;
    dropBytes_ = uint64_t{settings.sampleRate} * options.settleMs / 1000 * 2;
    samplesSinceTune_ = 0;
    streamer_ = std::thread(&RtlSdrSource::Stream, this);
    return true;
}

// The stream keeps running. Old samples are thrown away in three places: the ring, the block Read
// is working on, and the next settleMs of arriving data.
bool RtlSdrSource::Tune(uint32_t hz, std::string *problem) {
    if (device_ == nullptr) {
        *problem = name_ + " is not open";
        return false;
    }
    const int rc = library_->setCenterFreq(device_, hz);
    if (rc < 0) {
        *problem = "the RTL-SDR dongle " + name_ + " refused the frequency (error " + std::to_string(rc) + ")";
        return false;
    }
    // Stored only once the dongle has accepted it, so a refused tuning leaves the settings and the
    // queued samples as they were.
    settings_.frequencyHz = hz;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ringFirst_ = ringCount_ = 0; // what was read is the old frequency's
        changed_.notify_all();
    }
    blockAt_ = blockSize_ = 0;
    dropBytes_ = uint64_t{settings_.sampleRate} * options_.settleMs / 1000 * 2;
    samplesSinceTune_ = 0;
    return true;
}

// Uses block_, its positions and the counters without a lock, so Read, Tune and Close must not
// overlap; Interrupt is the call meant for another thread.
size_t RtlSdrSource::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    if (device_ == nullptr) {
        *status = Status::kFailed;
        *problem = name_ + " is not open";
        return 0;
    }
    // Goes round until there are bytes in hand and nothing left to drop. A drop larger than one
    // block uses up several, each fetched with its own timeout.
    while (blockAt_ >= blockSize_ || dropBytes_ > 0) {
        if (blockAt_ >= blockSize_ && !NextBlock(status, problem)) return 0;
        const size_t drop = static_cast<size_t>(std::min<uint64_t>(dropBytes_, blockSize_ - blockAt_));
        blockAt_ += drop;
        dropBytes_ -= drop;
    }
    // Hands out only what is left of the current block, so a call may return fewer than maxSamples
    // without waiting for the next one.
    const size_t samples = std::min(maxSamples, (blockSize_ - blockAt_) / 2);
    ConvertIq(IqFormat::kU8, block_.data() + blockAt_, samples, out);
    blockAt_ += samples * 2;
    bytesTaken_ += samples * 2;
    samplesSinceTune_ += samples;
    *status = Status::kSamples;
    return samples;
}

} // namespace radio
