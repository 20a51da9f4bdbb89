// Soft-decision Viterbi decoder for the FIC's mother code: constraint length
// 7, rate 1/4, generators 133 171 145 133 (octal), started in state 0 and
// ended by 6 zero tail bits. Two kernels with identical results: a plain
// scalar one kept as the reference, and a vectorised one (SSE2, 16-bit
// saturating metrics) used where the processor has it.
#pragma once

#include <cstdint>

namespace radio {

constexpr int kViterbiTailBits = 6;
// The longest trellis decoded here: mode III's 1024 information bits + tail.
constexpr int kViterbiMaxSteps = 1024 + kViterbiTailBits;

// soft: 4 values per step (the mother code's x0 x1 x2 x3), > 0 means bit 0,
// 0 = erasure. steps counts the tail; steps - 6 must be a multiple of 8,
// at most kViterbiMaxSteps - 6. decisions: scratch of steps words. Writes
// the (steps - 6) / 8 information bytes, MSB first, to bytes.
void ViterbiDecodeScalar(const int8_t *soft, int steps, uint64_t *decisions, uint8_t *bytes);
void ViterbiDecodeVector(const int8_t *soft, int steps, uint64_t *decisions, uint8_t *bytes);

// Whether ViterbiDecodeVector runs vector code here (false: it falls back
// to the scalar kernel).
bool ViterbiVectorAvailable();

} // namespace radio
