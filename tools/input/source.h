// What every source of FIBs offers the driver that plays it: a recording
// held in memory, standard input, a network source, and next a radio front
// end (complex samples to FIBs). A source hands out FIBs in order with
// their place in the stream, tells "ended" apart from "nothing yet", and
// keeps the counters the input report shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framing/input_report.h"

// Where a FIB stands in its source.
struct StreamPosition {
    uint64_t fib = 0;    // FIBs the source handed out before it
    int64_t frame = -1;  // its transmission frame (ETI frame, EDI packet, OFDM frame); -1 unknown
    int64_t offset = -1; // byte (or sample) offset of that frame in the input; -1 unknown
};

// What a radio front end reports about the signal; zero for other sources.
struct RadioCounters {
    int32_t transmissionMode = 0;    // 1-4 once locked
    double frequencyOffsetHz = 0.0;  // of the carrier, as corrected
    double sampleRateOffsetPpm = 0.0;
    double snrDb = 0.0;
    uint64_t syncLosses = 0;         // times the lock on the signal was lost
};

// The account a source keeps: framing (frames used and damaged, bytes
// skipped, resynchronisations), link statistics, and for a radio source
// the signal.
struct SourceCounters {
    InputCounts input;
    RadioCounters radio;
    uint64_t logLinesDropped = 0; // skip lines beyond what the log keeps
    int state = 0;                // 0 still looking, 1 format known, -1 nothing recognisable
    bool ended = false;           // the whole input has been framed
};

class FibSource {
public:
    enum class Pull {
        kFibs,      // *batch holds FIBs
        kNothingYet, // stop was raised before any came
        kEnded,     // the input has ended: no FIB will come
    };
    struct Batch {
        const uint8_t *data = nullptr; // fibs * 32 bytes, valid until the next call
        uint32_t fibs = 0;
        uint32_t fibsPerFrame = 0;     // FIBs of one 24 ms frame where these were taken
        StreamPosition first;          // of the first of them
    };

    virtual ~FibSource() = default;

    // Starts what reads in the background, once; false when it cannot.
    virtual bool Begin() { return true; }
    // Waits for a delivery's worth of FIBs (fibsPerDelivery, or one
    // frame's worth for 0), at most limit of them (0: no limit), the end of
    // the input, or stop. FIBs that must be copied go into *buffer.
    virtual Pull Next(uint32_t fibsPerDelivery, uint64_t limit, std::vector<uint8_t> *buffer, Batch *batch,
                      const std::atomic<bool> &stop) = 0;
    // Wakes a Next waiting in another thread so that it sees stop.
    virtual void Wake() {}

    virtual int Format() const = 0;           // kInputFormat...
    virtual int TransmissionMode() const = 0; // of the FIBs handed out last: 1-4, 0 for a FIC stream
    virtual SourceCounters Counters() const = 0;
};
