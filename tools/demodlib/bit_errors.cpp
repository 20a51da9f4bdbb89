#include "bit_errors.h"

#include <cmath>

namespace {
// Larger gaps than this never end inside any recording; the bound keeps the
// conversion from double defined for tiny rates.
constexpr double kMaxGap = 4.0e18;
} // namespace

void BitErrorInjector::Reset(double rate, uint32_t seed) {
    rate_ = rate;
    logKeep_ = rate < 1.0 ? std::log1p(-rate) : 0.0;
    state_ = seed;
    bitsUntilFlip_ = Active() ? NextGap() : 0;
}

// splitmix64: tiny, fast, and every seed (0 included) gives a good stream.
uint64_t BitErrorInjector::NextRandom() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The number of bits that pass unflipped before the next flip is geometric;
// drawing it directly makes the cost per flip rather than per bit.
uint64_t BitErrorInjector::NextGap() {
    if (rate_ >= 1.0) return 0;
    const double uniform = (static_cast<double>(NextRandom() >> 11) + 1.0) * 0x1.0p-53; // (0, 1]
    const double gap = std::floor(std::log(uniform) / logKeep_);
    return gap >= kMaxGap ? static_cast<uint64_t>(kMaxGap) : static_cast<uint64_t>(gap);
}

uint64_t BitErrorInjector::Apply(uint8_t *bytes, size_t count) {
    if (!Active()) return 0;
    const uint64_t bits = uint64_t{count} * 8;
    uint64_t position = bitsUntilFlip_;
    uint64_t flips = 0;
    while (position < bits) {
        bytes[position / 8] ^= static_cast<uint8_t>(0x80u >> (position % 8));
        ++flips;
        position += 1 + NextGap();
    }
    bitsUntilFlip_ = position - bits;
    return flips;
}
