// An RTL-SDR dongle on USB as a source of complex samples (rtlsdr://INDEX),
// through the packaged librtlsdr loaded at run time ("librtlsdr.so.0", or
// "rtlsdr.dll" on Windows) with its functions looked up by name: the build
// and the packages need no librtlsdr, and a missing library or dongle is one
// line. Tunes, sets rate, correction and gain as the rtl_tcp source does,
// and reads u8 IQ in blocks, converted to complex<float>.
#pragma once

#include "radio/iq_format.h"
#include "radio/rtl_tcp_source.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

#if defined(_WIN32)
constexpr const char *kRtlSdrLibrary = "rtlsdr.dll";
#else
constexpr const char *kRtlSdrLibrary = "librtlsdr.so.0";
#endif

// Whether the text names a dongle (starts with rtlsdr://).
bool IsRtlSdrAddress(std::string_view text);
// rtlsdr://INDEX (0 when left out); false with one line in *problem.
bool ParseRtlSdrAddress(std::string_view text, uint32_t *index, std::string *problem);

class RtlSdrSource {
public:
    struct Options {
        std::string library = kRtlSdrLibrary; // what is loaded (tests name a library that is not there)
        uint32_t settleMs = 200;               // samples dropped after each tuning
    };
    using Status = RtlTcpSource::Status; // kEnded is not used: a dongle that goes away is kFailed

    RtlSdrSource() = default;
    ~RtlSdrSource();
    RtlSdrSource(const RtlSdrSource &) = delete;
    RtlSdrSource &operator=(const RtlSdrSource &) = delete;

    // Loads the library, opens dongle INDEX and sets it up. False with one
    // line in *problem: the library is not installed, is not librtlsdr, no
    // dongle is connected, INDEX is not there, it cannot be opened or set.
    bool Open(uint32_t index, const TunerSettings &settings, const Options &options, std::string *problem);
    bool Tune(uint32_t hz, std::string *problem);
    // Reads a block (blocking in librtlsdr) and converts up to maxSamples:
    // their count with kSamples, or 0 with kFailed and one line.
    size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem);
    void Close();
    bool IsOpen() const { return device_ != nullptr; }
    const std::string &Name() const { return name_; }
    uint64_t SamplesSinceTune() const { return samplesSinceTune_; }

    struct Library; // the functions looked up in librtlsdr

private:
    Library *library_ = nullptr;
    void *device_ = nullptr;
    Options options_;
    TunerSettings settings_;
    std::string name_;
    std::vector<uint8_t> block_;
    size_t blockAt_ = 0, blockSize_ = 0; // what is left of the last block read
    uint64_t dropBytes_ = 0;
    uint64_t samplesSinceTune_ = 0;
};

} // namespace radio
