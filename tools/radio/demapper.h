// Differential QPSK demapping: FFT bins of two consecutive symbols to the soft bits of the later one,
// frequency de-interleaved, then scaled once per frame to int8 (> 0 means bit 0, 0 = erasure).
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "radio/mode_params.h"

namespace radio {

struct Demapper {
  const ModeParams* mode = nullptr;
  std::vector<int> carrierBins;  // FFT bin of the carrier that carries QPSK value n: F(n) mod N
};

void InitDemapper(Demapper& demapper, const ModeParams& mode);

// D_k = current_k conj(previous_k); soft[n] = Re D at carrier F(n), soft[n + K] = Im D there.
// |D| grows with the channel power on the carrier, which weights the bits by channel state.
void DemapSymbol(const Demapper& demapper, const std::complex<float>* previousBins,
                 const std::complex<float>* currentBins, float* soft);

// The int8 scale that puts the mean |soft| at a fixed level (0 when all values are 0).
float SoftBitScale(const float* soft, size_t count);

// round(soft * scale), saturated to [-127, 127].
void QuantiseSoftBits(const float* soft, size_t count, float scale, int8_t* out);

}  // namespace radio
