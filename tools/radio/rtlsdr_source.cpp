// The RTL-SDR dongle source: librtlsdr loaded at run time, its functions
// found by name.
#include "radio/rtlsdr_source.h"

#include <algorithm>
#include <cctype>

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
    using ReadSync = int (*)(void *device, void *buffer, int length, int *read);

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
    ReadSync readSync = nullptr;

    ~Library() {
#if defined(_WIN32)
        if (handle != nullptr) FreeLibrary(static_cast<HMODULE>(handle));
#else
        if (handle != nullptr) dlclose(handle);
#endif
    }

    bool Load(const std::string &name, const std::string &source, std::string *problem) {
#if defined(_WIN32)
        // No system dialog for a library that is missing or broken: the one line says it.
        const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        handle = reinterpret_cast<void *>(LoadLibraryA(name.c_str()));
        SetErrorMode(mode);
#else
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle == nullptr) {
            *problem = source + " needs the RTL-SDR library (" + name + "), which is not installed here";
            return false;
        }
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
        Find("rtlsdr_read_sync", &readSync, &missing);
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
        if (*function == nullptr && *missing == nullptr) *missing = symbol;
    }
};

namespace {

constexpr size_t kBlockBytes = 32768; // one read: 8 ms of samples (librtlsdr wants multiples of 512)

} // namespace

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
    for (char c : rest) value = value * 10 + static_cast<uint32_t>(c - '0');
    *index = value;
    return true;
}

RtlSdrSource::~RtlSdrSource() { Close(); }

void RtlSdrSource::Close() {
    if (device_ != nullptr && library_ != nullptr) library_->close(device_);
    device_ = nullptr;
    delete library_;
    library_ = nullptr;
    blockAt_ = blockSize_ = 0;
}

bool RtlSdrSource::Open(uint32_t index, const TunerSettings &settings, const Options &options, std::string *problem) {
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
    if (settings.frequencyHz != 0 && (rc = library_->setCenterFreq(device_, settings.frequencyHz)) < 0)
        return fail("the frequency", rc);
    if ((rc = library_->setTunerGainMode(device_, settings.autoGain ? 0 : 1)) < 0) return fail("the gain mode", rc);
    if (!settings.autoGain && (rc = library_->setTunerGain(device_, settings.gainTenthsDb)) < 0)
        return fail("the gain", rc);
    if ((rc = library_->resetBuffer(device_)) < 0) return fail("to start streaming", rc);
    block_.assign(kBlockBytes, 0);
    dropBytes_ = uint64_t{settings.sampleRate} * options.settleMs / 1000 * 2;
    samplesSinceTune_ = 0;
    return true;
}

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
    settings_.frequencyHz = hz;
    blockAt_ = blockSize_ = 0; // what was read is the old frequency's
    dropBytes_ = uint64_t{settings_.sampleRate} * options_.settleMs / 1000 * 2;
    samplesSinceTune_ = 0;
    return true;
}

size_t RtlSdrSource::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    if (device_ == nullptr) {
        *status = Status::kFailed;
        *problem = name_ + " is not open";
        return 0;
    }
    while (blockAt_ >= blockSize_ || dropBytes_ > 0) {
        if (blockAt_ >= blockSize_) {
            int read = 0;
            const int rc = library_->readSync(device_, block_.data(), static_cast<int>(block_.size()), &read);
            if (rc < 0 || read <= 0) {
                *status = Status::kFailed;
                *problem = "the RTL-SDR dongle " + name_ + " stopped delivering samples (error " +
                           std::to_string(rc) + "): was it unplugged?";
                Close();
                return 0;
            }
            blockAt_ = 0;
            blockSize_ = static_cast<size_t>(read) & ~size_t{1}; // whole pairs: blocks are multiples of 512
        }
        const size_t drop = static_cast<size_t>(std::min<uint64_t>(dropBytes_, blockSize_ - blockAt_));
        blockAt_ += drop;
        dropBytes_ -= drop;
    }
    const size_t samples = std::min(maxSamples, (blockSize_ - blockAt_) / 2);
    ConvertIq(IqFormat::kU8, block_.data() + blockAt_, samples, out);
    blockAt_ += samples * 2;
    samplesSinceTune_ += samples;
    *status = Status::kSamples;
    return samples;
}

} // namespace radio
