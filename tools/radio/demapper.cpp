// Differential demodulation, de-interleaving and soft-bit quantisation.
#include "radio/demapper.h"

#include <cmath>

#include "radio/frequency_interleaver.h"

namespace radio {

namespace {
// Mean |soft| lands here: room above it for carriers stronger than the mean before saturation.
constexpr float kMeanSoftLevel = 64.0f;
}  // namespace

// Keeps a pointer to mode, not a copy, so mode must outlive the demapper. Run this before
// DemapSymbol, which takes its carrier count from the table filled here.
void InitDemapper(Demapper& demapper, const ModeParams& mode) {
  demapper.mode = &mode;
  demapper.carrierBins.assign(static_cast<size_t>(mode.carriers), 0);
  BuildFrequencyInterleaver(mode, demapper.carrierBins.data());
  // Negative carrier offsets wrap to the top of the FFT: with fftSize 2048, -3 becomes bin 2045
  // and 3 stays 3.
  for (int& c : demapper.carrierBins) c = (c + mode.fftSize) % mode.fftSize;
}

void DemapSymbol(const Demapper& demapper, const std::complex<float>* previousBins,
                 const std::complex<float>* currentBins, float* soft) {
  const size_t k = demapper.carrierBins.size();
  const float* prev = reinterpret_cast<const float*>(previousBins);
  const float* cur = reinterpret_cast<const float*>(currentBins);
  // Complex product written out on float pairs. A carrier that turned by +90 degrees, from 1 to j,
  // gives real part 0 and imaginary part 1. soft needs room for 2k values.
  for (size_t n = 0; n < k; ++n) {
    const size_t b = 2 * static_cast<size_t>(demapper.carrierBins[n]);
    soft[n] = cur[b] * prev[b] + cur[b + 1] * prev[b + 1];
    soft[n + k] = cur[b + 1] * prev[b] - cur[b] * prev[b + 1];
  }
}

float SoftBitScale(const float* soft, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += std::fabs(soft[i]);
  // Written as a negation so that a NaN sum also gives 0, which QuantiseSoftBits turns into
  // erasures for finite input.
  if (!(sum > 0)) return 0.0f;
  // A mean |soft| of 0.5 gives scale 128: 0.5 lands on 64, and 1.0 reaches 128 and saturates at
  // 127.
  return static_cast<float>(kMeanSoftLevel * static_cast<double>(count) / sum);
}

void QuantiseSoftBits(const float* soft, size_t count, float scale, int8_t* out) {
  for (size_t i = 0; i < count; ++i) {
    float v = std::nearbyint(soft[i] * scale);
    if (v != v) v = 0.0f;  // NaN: no information
    // Clamping must come before the cast, since converting an out-of-range float to int8_t is
    // undefined.
    if (v < -127.0f) v = -127.0f;
    if (v > 127.0f) v = 127.0f;
    out[i] = static_cast<int8_t>(v);
  }
}

}  // namespace radio
