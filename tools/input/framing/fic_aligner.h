// Finds the 32-byte phase of a raw FIC stream where FIBs pass their CRC
// (three in a row), and keeps it: a FIB that fails at the phase is damage
// the library's CRC check deals with, and is handed on, unless another
// phase shows three good FIBs in a row from there; that is a slip, and the
// phase moves to it. Stray bytes are skipped and counted; memory stays
// within a few FIBs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/stream_framer.h"

class FicAligner final : public StreamFramer {
public:
    static constexpr size_t kRunToLock = 3;

    explicit FicAligner(uint64_t startOffset = 0)
        : StreamFramer(startOffset, false, "FIB", "FIB phase with good CRCs", "stray bytes") {}

private:
    void Process(FramerOutput *out, bool atEnd) override;
    // The smallest shift 1-31 from the window's start where kRunToLock FIBs
    // pass, or 0. *needMore: the bytes do not yet reach far enough to tell.
    size_t OtherPhase(bool atEnd, bool *needMore) const;
};

// True when the 32 bytes hold a FIB whose CRC is good.
bool FibCrcGood(const uint8_t *fib);
