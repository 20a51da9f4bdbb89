// Seeded bit-error injection: every bit that passes through flips with a
// fixed chance, the same flips for the same seed.
#pragma once

#include <cstddef>
#include <cstdint>

class BitErrorInjector {
public:
    // rate in [0, 1]; 0 switches injection off.
    void Reset(double rate, uint32_t seed);
    bool Active() const { return rate_ > 0.0; }

    // Flips bits of bytes[0..count) in place and returns how many. The gap to
    // the next flip carries over from one call to the next, so the pattern
    // does not depend on how the stream is cut into deliveries.
    uint64_t Apply(uint8_t *bytes, size_t count);

private:
    uint64_t NextRandom();
    uint64_t NextGap();

    double rate_ = 0.0;
    double logKeep_ = 0.0;        // log(1 - rate), negative
    uint64_t state_ = 0;
    uint64_t bitsUntilFlip_ = 0;  // unflipped bits before the next flip
};
