// A radio source: complex samples from a feed (an IQ recording, a tuner)
// through the receiver front end to FIBs. A reader thread of its own reads
// the feed and demodulates; the FIBs wait in a bounded queue for the
// delivery thread, so a fast recording waits for the run rather than fill
// memory. FIBs with a bad CRC are handed on too: the library checks CRCs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "radio/iq_format.h"
#include "radio/receiver.h"
#include "sample_feed.h"
#include "source.h"

class InputMonitor;

// The signal's figures, as the driver exports them.
struct RadioReport {
    radio::ReceiverFigures figures;
    double secondsOfSamples = 0.0; // samples read, in seconds at 2.048 MS/s
    bool signalFound = false;
    std::string notes;             // what the feed tolerated
    radio::IqFormat sampleFormat = radio::IqFormat::kU8;
};

class RadioSource : public FibSource {
public:
    // Without a DAB signal in this much of the samples the source gives up.
    static constexpr double kSearchSeconds = 10.0;

    RadioSource(std::unique_ptr<SampleFeed> feed, const radio::ReceiverOptions &options,
                std::shared_ptr<InputMonitor> monitor);
    ~RadioSource() override;
    RadioSource(const RadioSource &) = delete;
    RadioSource &operator=(const RadioSource &) = delete;

    // Starts the reader (once) and waits until the first FIBs came, the
    // search gave up, the feed ended or failed, or the deadline passed.
    // kInputOk when FIBs came; else kInputErrorFormat ("no DAB signal found
    // in its N s of samples"), kInputErrorEmpty, kInputErrorOpen or
    // kInputErrorNoData, with one line in *problem.
    int WaitForSignal(std::chrono::steady_clock::time_point deadline, std::string *problem);

    bool Begin() override;
    Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer, Batch *batch,
              const std::atomic<bool> &stop) override;
    void Wake() override;
    int Format() const override;
    int TransmissionMode() const override;
    SourceCounters Counters() const override;

    RadioReport Report() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    bool readerStarted_ = false;
};

// "5.0 s", as the messages say it.
std::string SecondsText(double seconds);
