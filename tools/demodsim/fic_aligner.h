// Finds the 32-byte phase of a raw FIC stream where FIBs pass their CRC
// (three in a row), and finds it again after a slip: eight failures in a
// row, which a good phase does not show, end the lock. FIBs that fail at a
// good phase are left out and counted; stray bytes are skipped and counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input_report.h"

class FicAligner {
public:
    static constexpr size_t kRunToLock = 3;
    static constexpr size_t kFailuresToLoseLock = 8;

    explicit FicAligner(uint64_t startOffset = 0) : window_(startOffset), skipFrom_(startOffset) {}

    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out);
    // The end of the input: an incomplete last FIB is counted as the tail.
    void Finish(FramerOutput *out);

private:
    void Process(FramerOutput *out, bool atEnd);
    void Locked(FramerOutput *out);
    void DropHeld(FramerOutput *out);

    ByteWindow window_;
    bool locked_ = false;
    bool everLocked_ = false;
    size_t held_ = 0;        // FIBs at the locked phase that failed, in a row
    uint64_t skipFrom_ = 0;
};

// True when the 32 bytes hold a FIB whose CRC is good.
bool FibCrcGood(const uint8_t *fib);
