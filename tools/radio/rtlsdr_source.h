// An RTL-SDR dongle on USB as a source of complex samples (rtlsdr://INDEX),
// through the packaged librtlsdr loaded at run time ("librtlsdr.so.0", or
// "rtlsdr.dll" on Windows) with its functions looked up by name: the build
// and the packages need no librtlsdr, and a missing library or dongle is one
// line. Tunes, sets rate, correction and gain as the rtl_tcp source does.
// A thread of its own streams u8 IQ from the dongle (librtlsdr's
// asynchronous reading, which can be cancelled) into a ring of blocks read
// by Read and converted to complex<float>: a dongle that stops delivering
// is told after readTimeoutMs, and Interrupt and Close never wait on USB.
#pragma once

#include "radio/iq_format.h"
#include "radio/rtl_tcp_source.h"

#include <condition_variable>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
        uint32_t readTimeoutMs = 5000;         // no samples for this long: the dongle has stalled
    };
    // kSamples; kEnded after Interrupt; kStalled when no samples came within
    // readTimeoutMs; kFailed when the dongle went away (or is not open).
    using Status = RtlTcpSource::Status;

    RtlSdrSource() = default;
    ~RtlSdrSource();
    RtlSdrSource(const RtlSdrSource &) = delete;
    RtlSdrSource &operator=(const RtlSdrSource &) = delete;

    // Loads the library, opens dongle INDEX and sets it up. False with one
    // line in *problem: the library is not installed, is not librtlsdr, no
    // dongle is connected, INDEX is not there, it cannot be opened or set.
    bool Open(uint32_t index, const TunerSettings &settings, const Options &options, std::string *problem);
    bool Tune(uint32_t hz, std::string *problem);
    // Waits for samples (at most readTimeoutMs) and converts up to
    // maxSamples: their count with kSamples, or 0 with another status and
    // one line.
    size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem);
    // From another thread: a Read waiting for samples returns (kEnded), and
    // every later one.
    void Interrupt();
    void Close();
    bool IsOpen() const { return device_ != nullptr; }
    const std::string &Name() const { return name_; }
    uint64_t SamplesSinceTune() const { return samplesSinceTune_; }

    struct Library; // the functions looked up in librtlsdr

private:
    static void TakeBlock(unsigned char *bytes, uint32_t size, void *self); // librtlsdr's callback
    void Stream();                                                          // the streaming thread
    bool NextBlock(Status *status, std::string *problem);
    void StopStreaming();

    Library *library_ = nullptr;
    void *device_ = nullptr;
    Options options_;
    TunerSettings settings_;
    std::string name_;
    std::vector<uint8_t> block_;
    size_t blockAt_ = 0, blockSize_ = 0; // what is left of the block Read took last
    uint64_t dropBytes_ = 0;
    uint64_t samplesSinceTune_ = 0;
    uint64_t bytesTaken_ = 0; // by Read, since Open

    // Shared with the streaming thread, under mutex_.
    std::thread streamer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> ring_;         // kRingBlocks blocks of kBlockBytes, allocated by Open
    std::vector<uint32_t> ringSizes_;   // the bytes each holds
    size_t ringFirst_ = 0, ringCount_ = 0;
    bool interrupted_ = false;
    bool stopping_ = false;             // Close: the callback takes nothing more
    bool streamEnded_ = false;          // librtlsdr's reading returned
    int streamResult_ = 0;              // and what it returned
};

} // namespace radio
