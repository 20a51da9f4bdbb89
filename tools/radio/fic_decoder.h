// The FIC decoder: the soft bits of one FIC block (one CIF) to its FIBs,
// through de-puncturing, Viterbi decoding and energy dispersal removal; and
// the FIB CRC. No allocation per call: every buffer is in FicDecoder.
#pragma once

#include <cstdint>

#include "radio/viterbi.h"

namespace radio {

constexpr int kFibBytes = 32;
constexpr int kFicBlockBitsMax = 3072; // mode III; 2304 in the other modes

struct FicDecoder {
    int8_t motherCode[4 * kViterbiMaxSteps];
    uint64_t decisions[kViterbiMaxSteps];
};

// soft: blockBits values (2304, or 3072 in mode III), in transmission order,
// > 0 means bit 0, magnitude = confidence, 0 = erasure. Writes
// blockBits == 3072 ? 4 : 3 FIBs of 32 bytes (energy dispersal removed) to
// fibs; answers how many (0 for a bad blockBits, fibs untouched).
int DecodeFicBlock(FicDecoder &decoder, const int8_t *soft, int blockBits, uint8_t *fibs);

// The same with the scalar Viterbi kernel, the reference the fast one is
// checked against (tests, benchmarks).
int DecodeFicBlockScalar(FicDecoder &decoder, const int8_t *soft, int blockBits, uint8_t *fibs);

// CRC-16 (x^16 + x^12 + x^5 + 1, preset 0xFFFF, inverted) over bytes 0-29
// against bytes 30 (high) and 31 (low).
bool FibCrcOk(const uint8_t *fib);
// The CRC that bytes 30-31 of a good FIB hold.
uint16_t FibCrc(const uint8_t *fib);

} // namespace radio
