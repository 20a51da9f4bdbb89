/*
 * Turns a feed of complex samples into FIBs on a detached reader thread. ReadSamples takes a block
 * from the feed and pushes it through the receiver, whose sink TakeFib gathers the FIBs, then
 * moves them into a bounded queue that Next serves to the delivery thread. After each block the
 * reader replaces the report under the mutex, and it settles the outcome once, which is what
 * WaitForSignal sleeps on. Reader and RadioSource co-own Shared, so the source can be destroyed
 * without joining the thread.
 */
#include "radio_source.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "framing/eti_frame.h"
#include "input_codes.h"
#include "transport/fib_queue.h"
#include "transport/input_monitor.h"
#include "transport/live_source.h"

namespace {

constexpr size_t kSamplesPerRead = 32768; // 16 ms of samples
constexpr double kSampleRate = 2048000.0;

// FIBs of one 24 ms CIF: what a delivery of "one frame" holds.
uint32_t FibsPerCif(int mode) { return mode == 3 ? 4 : 3; }

} // namespace

std::string SecondsText(double seconds) {
    char text[32];
    // A short recording is not "0.0 s".
    std::snprintf(text, sizeof text, seconds >= 0.1 || seconds == 0 ? "%.1f s" : "%.3f s", seconds);
    return text;
}

// The members above the mutex are used without it. The reader works the feed and the receiver,
// while the destructor calls the feed's Interrupt and Next uses the queue from other threads, so
// those calls must cope with concurrency themselves.
struct RadioSource::Shared {
    Shared(std::unique_ptr<SampleFeed> f, const radio::ReceiverOptions &options, std::shared_ptr<InputMonitor> m)
        : feed(std::move(f)), receiver(options), monitor(std::move(m)) {}

    std::unique_ptr<SampleFeed> feed;
    radio::Receiver receiver; // the reader's alone
    std::shared_ptr<InputMonitor> monitor;
    FibQueue queue;
    // Appended to by TakeFib and emptied after each block, both on the reader thread, so it needs
    // no lock.
    std::vector<uint8_t> fibs; // FIBs of the samples being pushed

    mutable std::mutex mutex; // guards what follows
    std::condition_variable changed;
    RadioReport report;
    // WaitForSignal takes any value other than 1 as settled, so problem has to be written under
    // the same lock as outcome.
    int outcome = 1;          // 1 still reading; else a kInput... code once settled
    std::string problem;      // with a failed outcome
    bool fibsCame = false;
    bool ended = false;
};

namespace {

void TakeFib(void *context, const radio::FibOut &fib) {
    auto *shared = static_cast<RadioSource::Shared *>(context);
    shared->fibs.insert(shared->fibs.end(), fib.fib, fib.fib + kFibSize);
}

// The monitor's account: frames are transmission frames, resynchronisations
// the losses of lock.
void Publish(RadioSource::Shared &shared, const RadioReport &report, int state, bool ended) {
    FramerOutput out;
    out.counts.framesUsed = report.figures.frames;
    out.counts.fibsUsed = report.figures.fibs;
    out.counts.resyncs = report.figures.syncLosses;
    out.counts.bytesRead = shared.feed->BytesRead();
    RadioCounters radio;
    radio.transmissionMode = report.figures.mode;
    radio.frequencyOffsetHz = report.figures.frequencyOffsetHz;
    radio.sampleRateOffsetPpm = report.figures.sampleRateOffsetPpm;
    radio.snrDb = report.figures.snrDb;
    radio.syncLosses = report.figures.syncLosses;
    shared.monitor->Publish(&out, state, ended);
    shared.monitor->PublishRadio(radio);
}

// The loop ends when the queue refuses more, the feed ends or fails, or the search gives up. Each
// way out calls queue.End, which tells the delivery side that nothing more follows.
void ReadSamples(std::shared_ptr<RadioSource::Shared> shared) {
    std::vector<std::complex<float>> samples(kSamplesPerRead);
    // The raw context pointer stays valid because this function holds the shared_ptr for as long
    // as it pushes samples.
    shared->receiver.SetSink(TakeFib, shared.get());
    bool settled = false;
    int openStatus = 0;
    std::string openProblem;
    if (!shared->feed->Begin(&openStatus, &openProblem)) {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->outcome = openStatus;
            shared->problem = openProblem;
            shared->ended = true;
        }
        shared->changed.notify_all();
        RadioReport report;
        Publish(*shared, report, -1, true);
        shared->queue.End();
        return;
    }
    for (;;) {
        // Asked before each read, so at most one block's FIBs are added per check for room; false
        // ends the reader.
        if (!shared->queue.WaitForRoom()) break;
        SampleFeed::Status status = SampleFeed::Status::kSamples;
        std::string problem;
        const size_t got = shared->feed->Read(samples.data(), samples.size(), &status, &problem);
        // Pushed before the status is acted on, so samples that came with the final read still
        // count.
        if (got > 0) shared->receiver.Push(samples.data(), got);

        RadioReport report;
        report.figures = shared->receiver.Figures();
        report.signalFound = shared->receiver.SignalFound();
        report.secondsOfSamples = static_cast<double>(report.figures.samples) / kSampleRate;
        report.sampleFormat = shared->feed->Format();
        const bool ended = status != SampleFeed::Status::kSamples;
        report.notes = shared->feed->Notes(); // a WAV header's at once, a cut last sample at the end
        // The 10 s limit is 20,480,000 samples, or 625 full blocks of 32768. While a signal is
        // found, or once a FIB came, the limit does not apply and reading goes on.
        const bool gaveUp = !report.signalFound && report.figures.fibs == 0 &&
                            report.secondsOfSamples >= RadioSource::kSearchSeconds;
        // Queued before the outcome is settled below, so FIBs have already been handed to the
        // queue when WaitForSignal returns kInputOk.
        if (!shared->fibs.empty()) {
            shared->queue.Push(shared->fibs, FibsPerCif(report.figures.mode));
            shared->fibs.clear();
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->report = report;
            if (report.figures.fibs > 0) shared->fibsCame = true;
            // Decided once, in this order: FIBs win even if the feed ended or failed in the same
            // block, then a read error, then no samples at all; what remains is samples without a
            // FIB. A read error after the first FIBs therefore leaves kInputOk standing.
            if (!settled && (shared->fibsCame || ended || gaveUp)) {
                settled = true;
                if (shared->fibsCame) {
                    shared->outcome = kInputOk;
                } else if (status == SampleFeed::Status::kFailed) {
                    shared->outcome = kInputErrorOpen;
                    shared->problem = problem;
                } else if (report.figures.samples == 0) {
                    shared->outcome = kInputErrorEmpty;
                    shared->problem = "the recording is empty";
                } else {
                    shared->outcome = kInputErrorFormat;
                    // Giving up reads "in its first 10.0 s of samples"; a recording that ended
                    // after 3 s reads "in its 3.0 s of samples".
                    shared->problem = "no DAB signal found in its " +
                                      std::string(gaveUp ? "first " : "") + SecondsText(report.secondsOfSamples) +
                                      " of samples";
                }
            }
            shared->ended = ended || gaveUp;
        }
        shared->changed.notify_all();
        // fibsCame can be read without the lock because this thread is its one writer. 1 means
        // FIBs came, -1 settled without them, 0 still searching.
        const int state = shared->fibsCame ? 1 : settled ? -1 : 0;
        Publish(*shared, report, state, ended || gaveUp);
        if (ended || gaveUp) break;
    }
    shared->queue.End();
}

} // namespace

RadioSource::RadioSource(std::unique_ptr<SampleFeed> feed, const radio::ReceiverOptions &options,
                         std::shared_ptr<InputMonitor> monitor)
    : shared_(std::make_shared<Shared>(std::move(feed), options, std::move(monitor))) {}

// Does not wait for the reader. It may be waiting on the queue or blocked in a Read, so both the
// queue and the feed are told to let go.
RadioSource::~RadioSource() {
    shared_->queue.Abandon();
    shared_->feed->Interrupt();
}

bool RadioSource::Begin() {
    // The lambda copies shared_ and does not capture this, since the thread can outlive the
    // RadioSource.
    return StartDetachedOnce(&readerStarted_, [shared = shared_] { ReadSamples(shared); });
}

// Can be called again after a timeout: the reader is started once and goes on reading, and the
// outcome stays 1 until it settles.
int RadioSource::WaitForSignal(std::chrono::steady_clock::time_point deadline, std::string *problem) {
    if (!Begin()) {
        *problem = "no thread could be started to read it";
        return kInputErrorMemory;
    }
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // The predicate covers an outcome settled before the wait began, and the notifications after
    // blocks that settled nothing.
    if (!shared_->changed.wait_until(lock, deadline, [&] { return shared_->outcome != 1; })) {
        *problem = shared_->report.figures.samples == 0
                       ? std::string("no samples came within the time allowed")
                       : "no DAB signal found within the time allowed (" +
                             SecondsText(shared_->report.secondsOfSamples) + " of samples read)";
        return kInputErrorNoData;
    }
    *problem = shared_->problem;
    return shared_->outcome;
}

FibSource::Pull RadioSource::Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer,
                                  Batch *batch, const std::atomic<bool> &stop) {
    return shared_->queue.Next(fibsPerDelivery, limit, buffer, batch, stop);
}

void RadioSource::Wake() { shared_->queue.WakeWaiters(); }

int RadioSource::Format() const { return kInputFormatIq; }

int RadioSource::TransmissionMode() const {
    // The reader replaces the whole report after each block, so even one field is read under the
    // lock.
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->report.figures.mode;
}

SourceCounters RadioSource::Counters() const { return shared_->monitor->Snapshot(); }

RadioReport RadioSource::Report() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->report;
}
