// An rtl_tcp server as a source of complex samples: connects (with a
// timeout), checks the server's greeting, sets the sample rate (2.048 MS/s),
// the frequency correction, the frequency and the gain, then reads the u8 IQ
// stream in bounded chunks and hands it on as complex<float>. It retunes on
// request, dropping the samples of a settling time after each tuning. Also
// the tuning options every radio source shares (--gain, --ppm).
#pragma once

#include "radio/iq_format.h"
#include "radio/rtl_tcp_protocol.h"
#include "transport/net_socket.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace radio {

constexpr uint32_t kDabSampleRate = kIqSampleRate;

// What a tuner is set to.
struct TunerSettings {
    uint32_t frequencyHz = 0; // 0: left as the server has it
    int ppm = 0;              // the tuner's frequency correction
    bool autoGain = true;
    int gainTenthsDb = 0;     // with autoGain false
    bool rtlAgc = false;      // the demodulator chip's digital AGC
    uint32_t sampleRate = kDabSampleRate;
};

// A count of samples at the tuner's rate as "12.3 s", for the one lines
// that say how far a stream came (a rate of 0: the DAB rate).
std::string SecondsOfSamples(uint64_t samples, uint32_t sampleRate);

// --gain: "auto" (any case), or a gain in dB ("49.6", "-1", "20"), kept in
// tenths of dB, within -10..100 dB. False with one line in *problem.
bool ParseGain(std::string_view text, TunerSettings *settings, std::string *problem);

// --ppm: a whole number of ppm within -1000..1000 (a sign allowed).
bool ParsePpm(std::string_view text, int *ppm, std::string *problem);

struct RtlTcpAddress {
    std::string host; // a name, an IPv4 address or an IPv6 address (no brackets)
    uint16_t port = 1234;
};

// Whether the text names an rtl_tcp source (starts with rtl_tcp://).
bool IsRtlTcpAddress(std::string_view text);

// rtl_tcp://HOST[:PORT] (PORT 1234 when left out) or rtl_tcp://[V6]:PORT.
bool ParseRtlTcpAddress(std::string_view text, RtlTcpAddress *address, std::string *problem);

class RtlTcpSource {
public:
    struct Options {
        uint32_t connectTimeoutMs = 5000; // to connect and receive the greeting
        uint32_t readTimeoutMs = 5000;    // no byte for this long: the server has stalled
        uint32_t settleMs = 200;          // samples dropped after each tuning (the tuner settling, and
                                          // what was already in flight at the old frequency)
        int receiveBuffer = 131072;       // the socket's: bounds what is in flight when retuning
    };
    enum class Status {
        kSamples, // Read gave samples
        kEnded,   // the server closed the connection
        kStalled, // nothing arrived within readTimeoutMs
        kFailed,  // a socket error, or the source is not open
    };

    RtlTcpSource() = default;
    RtlTcpSource(const RtlTcpSource &) = delete;
    RtlTcpSource &operator=(const RtlTcpSource &) = delete;

    // Connects, reads the greeting and sends the settings. False with one
    // line in *problem (cannot connect, no greeting in time, not rtl_tcp,
    // closed at once).
    bool Open(const RtlTcpAddress &address, const TunerSettings &settings, const Options &options,
              std::string *problem);

    // Tunes to the frequency; the samples of the settling time that follow
    // are dropped.
    bool Tune(uint32_t hz, std::string *problem);

    // Waits for samples (at most readTimeoutMs) and converts up to
    // maxSamples of them into out: their count with kSamples, or 0 with
    // another status and one line in *problem.
    size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem);

    void Close();
    bool IsOpen() const { return client_.IsOpen() && !ended_; }
    // From another thread: a Read waiting for samples returns (kEnded).
    void Interrupt() { client_.Shutdown(); }

    const rtl_tcp::Greeting &ServerGreeting() const { return greeting_; }
    const TunerSettings &Settings() const { return settings_; }
    // "rtl_tcp://HOST:PORT", for messages.
    const std::string &Name() const { return name_; }
    // Samples handed out since the last tuning, and in all.
    uint64_t SamplesSinceTune() const { return samplesSinceTune_; }
    uint64_t SamplesDelivered() const { return samplesDelivered_; }
    uint64_t SamplesDropped() const { return bytesDropped_ / 2; }

private:
    bool Send(const rtl_tcp::CommandBytes &command, std::string *problem);
    // Waits for bytes and receives up to size of them into buffer_; the
    // count, or 0 with *status and *problem set.
    size_t ReceiveSome(size_t size, Status *status, std::string *problem);
    std::string Seconds(uint64_t samples) const { return SecondsOfSamples(samples, settings_.sampleRate); }

    NetSocket client_;
    Options options_;
    TunerSettings settings_;
    rtl_tcp::Greeting greeting_;
    std::string name_;
    std::vector<uint8_t> buffer_; // one chunk of the stream, a fixed size
    IqConverter converter_{IqFormat::kU8}; // keeps an I whose Q is still to come
    bool ended_ = false;     // the server closed or failed: nothing more to read
    uint64_t dropBytes_ = 0; // still to drop after a tuning
    uint64_t bytesDropped_ = 0;
    uint64_t samplesSinceTune_ = 0;
    uint64_t samplesDelivered_ = 0;
    uint64_t bytesReceived_ = 0;
};

} // namespace radio
