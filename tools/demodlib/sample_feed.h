// Where a radio source's complex samples come from: an IQ recording (a file
// or standard input), and later a tuner. The radio source reads a feed on a
// thread of its own, so a Read may block until samples come.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

#include "radio/iq_format.h"

class SampleFeed {
public:
    enum class Status {
        kSamples, // Read gave samples
        kEnded,   // no more samples: the recording ended, the server closed
        kFailed,  // a read error; *problem says which
    };

    virtual ~SampleFeed() = default;
    // Opens the feed, on the reader's thread (a FIFO's open waits for its
    // writer there). False with a kInput... code in *status and one line
    // in *problem.
    virtual bool Begin(int *status, std::string *problem) = 0;
    // Up to maxSamples samples into out: their count with kSamples, or 0
    // with kEnded or kFailed (and one line in *problem for kFailed).
    virtual size_t Read(std::complex<float> *out, size_t maxSamples, Status *status, std::string *problem) = 0;
    // The format of the samples (known once Begin succeeded).
    virtual radio::IqFormat Format() const = 0;
    // Lets a Read blocked in another thread return (a stop).
    virtual void Interrupt() {}
    // Bytes of the input read so far, and what it was found to hold.
    virtual uint64_t BytesRead() const = 0;
    // One line for what was tolerated (a cut last sample, a WAV header that
    // lies about its length); empty when nothing was.
    virtual std::string Notes() const { return {}; }
};
