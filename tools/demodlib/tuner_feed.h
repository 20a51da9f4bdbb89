// A tuner as a feed of samples for the radio source: an rtl_tcp server
// (rtl_tcp://HOST:PORT) or an RTL-SDR dongle (rtlsdr://INDEX), tuned as the
// driver was told (DEMODSIM_SetTuning). With the quick probe on, the open
// first looks at 300 ms of samples for the null symbols of a DAB signal and
// fails at once without them (how a band scan passes an empty channel); the
// samples it looked at are then handed out first, so nothing is lost.
#pragma once

#include <atomic>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "radio/dab_presence.h"
#include "radio/rtl_tcp_source.h"
#include "radio/rtlsdr_source.h"
#include "sample_feed.h"

// Whether the path names a tuner (rtl_tcp:// or rtlsdr://).
bool IsTunerPath(const char *path);

class TunerFeed : public SampleFeed {
public:
    struct Request {
        radio::TunerSettings tuner;
        bool quickProbe = false;
        uint32_t timeoutMs = 10000; // to connect and greet (rtl_tcp), and for each read
        std::string rtlSdrLibrary = radio::kRtlSdrLibrary;
    };

    // Checks the address; nullptr with *status (kInput... code) and one
    // line for one that is malformed. Nothing is connected before Begin.
    static std::unique_ptr<TunerFeed> Open(const std::string &path, const Request &request, int *status,
                                           std::string *problem);

    // Connects (or opens the dongle), tunes, and runs the quick probe when
    // asked; on the reader's thread.
    bool Begin(int *status, std::string *problem) override;
    size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) override;
    radio::IqFormat Format() const override { return radio::IqFormat::kU8; }
    void Interrupt() override;
    uint64_t BytesRead() const override { return samplesRead_ * 2; }

    // What the quick probe found (present, mode) when it ran.
    const radio::PresenceResult &Probe() const { return probe_; }

private:
    TunerFeed() = default;
    size_t ReadTuner(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem);

    Request request_;
    radio::RtlTcpAddress address_;
    uint32_t dongleIndex_ = 0;
    std::unique_ptr<radio::RtlTcpSource> rtlTcp_;
    std::unique_ptr<radio::RtlSdrSource> rtlSdr_;
    std::atomic<bool> interrupted_{false};
    std::vector<std::complex<float>> probed_; // the probe's samples, handed out first
    size_t probedAt_ = 0;
    radio::PresenceResult probe_;
    uint64_t samplesRead_ = 0;
};
