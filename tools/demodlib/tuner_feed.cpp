// The tuner feed: rtl_tcp or an RTL-SDR dongle, with the quick probe for a
// DAB signal.
#include "tuner_feed.h"

#include <algorithm>
#include <cstring>

#include "input_codes.h"
#include "radio/band_channels.h"

bool IsTunerPath(const char *path) {
    return path != nullptr && (radio::IsRtlTcpAddress(path) || radio::IsRtlSdrAddress(path));
}

std::unique_ptr<TunerFeed> TunerFeed::Open(const std::string &path, const Request &request, int *status,
                                           std::string *problem) {
    std::unique_ptr<TunerFeed> feed(new TunerFeed);
    if (radio::IsRtlTcpAddress(path)) {
        radio::RtlTcpAddress address;
        if (!radio::ParseRtlTcpAddress(path, &address, problem)) {
            *status = kInputErrorArgument;
            return nullptr;
        }
        radio::RtlTcpSource::Options options;
        options.connectTimeoutMs = request.timeoutMs;
        options.readTimeoutMs = request.timeoutMs;
        feed->rtlTcp_ = std::make_unique<radio::RtlTcpSource>();
        if (!feed->rtlTcp_->Open(address, request.tuner, options, problem)) {
            *status = kInputErrorConnect;
            return nullptr;
        }
    } else {
        uint32_t index = 0;
        if (!radio::ParseRtlSdrAddress(path, &index, problem)) {
            *status = kInputErrorArgument;
            return nullptr;
        }
        radio::RtlSdrSource::Options options;
        options.library = request.rtlSdrLibrary;
        feed->rtlSdr_ = std::make_unique<radio::RtlSdrSource>();
        if (!feed->rtlSdr_->Open(index, request.tuner, options, problem)) {
            *status = kInputErrorConnect;
            return nullptr;
        }
    }
    if (request.quickProbe) {
        feed->probed_.resize(radio::kPresenceSamples);
        radio::DabPresenceDetector detector;
        size_t have = 0;
        while (have < feed->probed_.size()) {
            Status readStatus = Status::kSamples;
            const size_t n = feed->ReadTuner(feed->probed_.data() + have, feed->probed_.size() - have, &readStatus,
                                             problem);
            if (readStatus != Status::kSamples) {
                *status = kInputErrorOpen;
                return nullptr;
            }
            detector.Push(feed->probed_.data() + have, n);
            have += n;
        }
        feed->probe_ = detector.Decide();
        if (!feed->probe_.present) {
            const uint32_t hz = request.tuner.frequencyHz;
            *problem = "no DAB signal" + (hz != 0 ? " on " + radio::FormatFrequency(hz) : std::string()) +
                       " (no null symbols in 300 ms of samples)";
            *status = kInputErrorFormat;
            return nullptr;
        }
    }
    *status = kInputOk;
    return feed;
}

size_t TunerFeed::ReadTuner(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    radio::RtlTcpSource::Status tunerStatus = radio::RtlTcpSource::Status::kFailed;
    const size_t n = rtlTcp_ ? rtlTcp_->Read(out, maxSamples, &tunerStatus, problem)
                             : rtlSdr_->Read(out, maxSamples, &tunerStatus, problem);
    switch (tunerStatus) {
    case radio::RtlTcpSource::Status::kSamples: *status = Status::kSamples; break;
    case radio::RtlTcpSource::Status::kEnded: *status = interrupted_ ? Status::kEnded : Status::kFailed; break;
    default: *status = Status::kFailed; break;
    }
    samplesRead_ += n;
    return n;
}

size_t TunerFeed::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    if (interrupted_) {
        *status = Status::kEnded;
        return 0;
    }
    if (probedAt_ < probed_.size()) {
        const size_t n = std::min(maxSamples, probed_.size() - probedAt_);
        std::memcpy(static_cast<void *>(out), probed_.data() + probedAt_, n * sizeof *out);
        probedAt_ += n;
        if (probedAt_ == probed_.size()) std::vector<std::complex<float>>().swap(probed_);
        *status = Status::kSamples;
        return n;
    }
    return ReadTuner(out, maxSamples, status, problem);
}

void TunerFeed::Interrupt() {
    interrupted_ = true;
    if (rtlTcp_) rtlTcp_->Interrupt();
}
