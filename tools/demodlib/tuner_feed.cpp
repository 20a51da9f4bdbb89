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

// Creates exactly one of rtlTcp_ and rtlSdr_, and the other methods pick the tuner by which
// pointer is set. A path that is not an rtl_tcp address goes to the dongle parser, which is left
// to refuse it.
std::unique_ptr<TunerFeed> TunerFeed::Open(const std::string &path, const Request &request, int *status,
                                           std::string *problem) {
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<TunerFeed> feed(new TunerFeed);
    feed->request_ = request;
    const bool parsed = radio::IsRtlTcpAddress(path) ? radio::ParseRtlTcpAddress(path, &feed->address_, problem)
                                                     : radio::ParseRtlSdrAddress(path, &feed->dongleIndex_, problem);
    if (!parsed) {
        *status = kInputErrorArgument;
        return nullptr;
    }
    if (radio::IsRtlTcpAddress(path))
        feed->rtlTcp_ = std::make_unique<radio::RtlTcpSource>();
    else
        feed->rtlSdr_ = std::make_unique<radio::RtlSdrSource>();
    *status = kInputOk;
    return feed;
}

bool TunerFeed::Begin(int *status, std::string *problem) {
    if (rtlTcp_) {
        radio::RtlTcpSource::Options options;
        // Within the open's time allowed, so that a server that never greets is told as such.
        options.connectTimeoutMs = std::max<uint32_t>(1, request_.timeoutMs / 5 * 4);
        options.readTimeoutMs = request_.timeoutMs;
        if (!rtlTcp_->Open(address_, request_.tuner, options, problem)) {
            *status = kInputErrorConnect;
            return false;
        }
    } else {
        radio::RtlSdrSource::Options options;
        options.library = request_.rtlSdrLibrary;
        options.readTimeoutMs = request_.timeoutMs;
        if (!rtlSdr_->Open(dongleIndex_, request_.tuner, options, problem)) {
            *status = kInputErrorConnect;
            return false;
        }
    }
    if (request_.quickProbe) {
        probed_.resize(radio::kPresenceSamples);
        radio::DabPresenceDetector detector;
        size_t have = 0;
        // A read may bring fewer samples than asked for, so probed_ is filled piece by piece and
        // the detector gets just the n new ones each time.
        while (have < probed_.size()) {
            Status readStatus = Status::kSamples;
            const size_t n = ReadTuner(probed_.data() + have, probed_.size() - have, &readStatus, problem);
            // An end counts as a failure here just as an error does, so an interrupted probe need
            // not run to its full length.
            if (readStatus != Status::kSamples) {
                *status = kInputErrorOpen;
                return false;
            }
            detector.Push(probed_.data() + have, n);
            have += n;
        }
        probe_ = detector.Decide();
        if (!probe_.present) {
            // A frequency of 0 leaves the "on ..." part out of the message.
            const uint32_t hz = request_.tuner.frequencyHz;
            *problem = "no DAB signal" + (hz != 0 ? " on " + radio::FormatFrequency(hz) : std::string()) +
                       " (no null symbols in 300 ms of samples)";
            *status = kInputErrorFormat;
            return false;
        }
    }
    *status = kInputOk;
    return true;
}

// Both tuners report through RtlTcpSource::Status. A live tuner has no natural end, so kEnded is
// passed on as an end after Interrupt and as a failure otherwise.
size_t TunerFeed::ReadTuner(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    radio::RtlTcpSource::Status tunerStatus = radio::RtlTcpSource::Status::kFailed;
    const size_t n = rtlTcp_ ? rtlTcp_->Read(out, maxSamples, &tunerStatus, problem)
                             : rtlSdr_->Read(out, maxSamples, &tunerStatus, problem);
    switch (tunerStatus) {
    case radio::RtlTcpSource::Status::kSamples: *status = Status::kSamples; break;
    case radio::RtlTcpSource::Status::kEnded: *status = interrupted_ ? Status::kEnded : Status::kFailed; break;
    default: *status = Status::kFailed; break;
    }
    // Counted where the tuner is read, not in Read, so probed samples handed out later do not
    // count twice in BytesRead.
    samplesRead_ += n;
    return n;
}

size_t TunerFeed::Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) {
    // Checked before the stored samples, so a stop drops what is left of the probe.
    if (interrupted_) {
        *status = Status::kEnded;
        return 0;
    }
    if (probedAt_ < probed_.size()) {
        // With 50000 samples stored, reads of 32768 would get 32768 and then 17232; the short one
        // is not topped up from the tuner.
        const size_t n = std::min(maxSamples, probed_.size() - probedAt_);
        std::memcpy(static_cast<void *>(out), probed_.data() + probedAt_, n * sizeof *out);
        probedAt_ += n;
        // Swapping with an empty vector gives the memory back, which clear() would keep. probedAt_
        // stays at the old size, so the test above fails from then on and reads go to the tuner.
        if (probedAt_ == probed_.size()) std::vector<std::complex<float>>().swap(probed_);
        *status = Status::kSamples;
        return n;
    }
    return ReadTuner(out, maxSamples, status, problem);
}

void TunerFeed::Interrupt() {
    // Set before the tuner is interrupted, so that a read ending because of it finds the flag and
    // reports kEnded, not kFailed.
    interrupted_ = true;
    if (rtlTcp_) rtlTcp_->Interrupt();
    if (rtlSdr_) rtlSdr_->Interrupt();
}
