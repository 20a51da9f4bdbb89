// A quick test of whether a DAB signal is on a channel, from at most 300 ms
// of samples: a DAB transmission frame starts with a null symbol, a gap of
// no power of the mode's null length, once every frame period. The test
// folds the power envelope at each mode's frame period and looks for a dip
// of that mode's null length in every frame. Cheap (one pass of |x|^2 over
// 32-sample blocks), with no allocation after construction.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace radio {

// 300 ms at 2.048 MS/s: three mode I frames, twelve of modes II and III.
constexpr size_t kPresenceSamples = 614400;

struct PresenceResult {
    bool present = false;
    int mode = 0;           // 1..4 when present, else 0
    double nullDepth = 1.0; // power in the null window over the mean power (the best mode's): 0 clean, 1 no dip
    size_t samples = 0;     // samples looked at
};

class DabPresenceDetector {
public:
    DabPresenceDetector();

    // Takes samples until kPresenceSamples have come; the rest are ignored.
    void Push(const std::complex<float> *samples, size_t count);
    // Whether kPresenceSamples have come.
    bool Full() const { return samples_ >= kPresenceSamples; }
    // The decision from what has come so far (absent while fewer than two
    // frames of any mode have).
    PresenceResult Decide() const;
    void Reset();

    // A null window this deep or deeper means a null symbol (the mean over
    // the frames seen of its power, relative to the mean power).
    static constexpr double kPresentBelow = 0.5;
    // ... and in each of those frames it must be below this.
    static constexpr double kEveryFrameBelow = 0.75;

private:
    static constexpr size_t kBlock = 32;
    std::vector<double> power_;               // |x|^2 summed over each block
    std::vector<std::complex<double>> sum_;   // x summed over each block: for removing DC
    mutable std::vector<double> window_;      // scratch of Decide: window sums
    std::complex<double> partialSum_{};
    double partialPower_ = 0;
    size_t samples_ = 0;
};

// The decision on one stretch of samples (its first kPresenceSamples).
PresenceResult DetectDabPresence(const std::complex<float> *samples, size_t count);

} // namespace radio
