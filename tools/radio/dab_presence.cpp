// The null-symbol test for a DAB signal on a channel.
#include "radio/dab_presence.h"

#include <algorithm>
#include <limits>

namespace radio {
namespace {

struct ModeShape {
    int mode;
    size_t frameSamples;
    size_t nullSamples;
};

// EN 300 401 transmission frames at 2.048 MS/s: frame length and null length.
constexpr ModeShape kModes[] = {
    {1, 196608, 2656},
    {2, 49152, 664},
    {3, 49152, 345},
    {4, 98304, 1328},
};

} // namespace

DabPresenceDetector::DabPresenceDetector() {
    const size_t blocks = kPresenceSamples / kBlock;
    power_.reserve(blocks);
    sum_.reserve(blocks);
    window_.reserve(blocks);
}

void DabPresenceDetector::Reset() {
    power_.clear();
    sum_.clear();
    partialSum_ = {};
    partialPower_ = 0;
    samples_ = 0;
}

void DabPresenceDetector::Push(const std::complex<float> *samples, size_t count) {
    count = std::min(count, kPresenceSamples - samples_);
    size_t i = 0;
    while (i < count) {
        // Up to the end of the current block, summed in float (32 terms), kept in double.
        const size_t inBlock = samples_ % kBlock;
        const size_t n = std::min(kBlock - inBlock, count - i);
        float re = 0, im = 0, power = 0;
        for (size_t k = 0; k < n; ++k) {
            const std::complex<float> x = samples[i + k];
            re += x.real();
            im += x.imag();
            power += x.real() * x.real() + x.imag() * x.imag();
        }
        partialSum_ += std::complex<double>(re, im);
        partialPower_ += power;
        i += n;
        samples_ += n;
        if (samples_ % kBlock == 0) {
            power_.push_back(partialPower_);
            sum_.push_back(partialSum_);
            partialSum_ = {};
            partialPower_ = 0;
        }
    }
}

PresenceResult DabPresenceDetector::Decide() const {
    PresenceResult result;
    result.samples = samples_;
    const size_t blocks = power_.size();
    if (blocks == 0) return result;
    // DC (a dongle's offset, or a constant) is no signal: take it out of each block's power.
    std::complex<double> total{};
    double totalPower = 0;
    for (size_t b = 0; b < blocks; ++b) {
        total += sum_[b];
        totalPower += power_[b];
    }
    const double n = static_cast<double>(blocks * kBlock);
    const std::complex<double> dc = total / n;
    const double dcPower = std::norm(dc);
    const double meanPower = totalPower / n - dcPower;
    if (!(meanPower > 1e-12)) return result; // silence
    auto blockPower = [&](size_t b) {
        return power_[b] - 2.0 * (std::conj(dc) * sum_[b]).real() + static_cast<double>(kBlock) * dcPower;
    };

    double depth[5] = {1, 1, 1, 1, 1};
    std::vector<double> &window = window_;
    for (const ModeShape &m : kModes) {
        // Whole blocks that fit inside a null wherever it falls against the blocks.
        const size_t width = (m.nullSamples - (kBlock - 1)) / kBlock;
        const size_t period = m.frameSamples / kBlock;
        if (blocks < width + period) continue; // fewer than two frames
        // Window sums over width blocks, from a running sum.
        const size_t windows = blocks - width + 1;
        window.assign(windows, 0.0);
        double running = 0;
        for (size_t b = 0; b < width; ++b) running += blockPower(b);
        for (size_t w = 0;; ++w) {
            window[w] = running;
            if (w + 1 >= windows) break;
            running += blockPower(w + width) - blockPower(w);
        }
        // Fold at the frame period: a null symbol makes one phase dip in
        // every frame. The mean over the frames measures the dip; the
        // shallowest frame must dip too (one gap is no frame structure),
        // with room for a null that drifts with a sample-rate offset.
        const double expected = meanPower * static_cast<double>(width * kBlock);
        const double everyFrameBelow = kEveryFrameBelow * expected;
        double best = std::numeric_limits<double>::infinity();
        for (size_t phase = 0; phase < period; ++phase) {
            double sum = 0, shallowest = 0;
            size_t frames = 0;
            for (size_t w = phase; w < windows; w += period, ++frames) {
                sum += window[w];
                shallowest = std::max(shallowest, window[w]);
            }
            if (frames < 2 || shallowest >= everyFrameBelow) continue;
            best = std::min(best, sum / static_cast<double>(frames));
        }
        if (best < std::numeric_limits<double>::infinity()) depth[m.mode] = std::max(0.0, best / expected);
    }
    int mode = 1;
    for (int candidate = 2; candidate <= 4; ++candidate)
        if (depth[candidate] < depth[mode]) mode = candidate;
    // Modes II and III share the frame period, and a mode II null holds a
    // mode III window too: the longer null wins unless it is clearly shallower
    // (a mode III null is too short for a mode II window, which then takes in
    // signal for nearly half its length).
    if (mode == 3 && depth[2] < depth[3] + 0.2 * (1.0 - depth[3])) mode = 2;
    result.nullDepth = depth[mode];
    result.present = depth[mode] < kPresentBelow;
    result.mode = result.present ? mode : 0;
    return result;
}

PresenceResult DetectDabPresence(const std::complex<float> *samples, size_t count) {
    DabPresenceDetector detector;
    detector.Push(samples, count);
    return detector.Decide();
}

} // namespace radio
