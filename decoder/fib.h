// FIB check and FIG framing: the CRC of a 32-byte FIB, the walk over its
// FIG headers, and the dispatch of each FIG to the decoder of its type and
// extension.
#pragma once

#include <cstdint>

// CRC-16 of bytes 0-29 against bytes 30-31. Shifts the verdict into bit 0
// of *crcHistory (1 good) and returns 0 good, 1 bad.
uint8_t CheckFIBCrc(const uint8_t *fib, uint32_t *crcHistory);

// The register value of the FIB CRC over n bytes (before the final
// complement is compared); for tools that build FIBs.
uint16_t FIBCrcRegister(const uint8_t *bytes, uint32_t n);

// Writes the CRC of bytes 0-29 into bytes 30-31 (test and bench helper).
void FIBStoreCrc(uint8_t *fib);

// Walks the FIGs of bytes 0-29.
void ParseFIB(const uint8_t *fib);

// Splits byte 0 of a type 0 or type 1 FIG and calls its decoder. data
// points at the FIG data field (byte 0 is the type field), len is the
// number of bytes of it that may be read.
void ParseFIG(const uint8_t *data, uint8_t type, uint8_t len);

// FIGs of the kinds whose repeats are skipped that the dispatch decoded
// because no slot of its repeat table held them at the current generation
// (first seen, changed records, or pushed out of both slots); for the
// benchmarks and tests.
uint64_t RepeatTableMisses();

// Test seam: the generation that keys the repeat table for FIGs of a type
// (0 or 1) and extension, and every kind's generation set to the given value, as if that many
// changes had been made (to start near the end of the numbers).
uint32_t RepeatGenerationOf(uint8_t type, uint8_t extension);
void RepeatGenerationsStartAt(uint32_t generation);

// Test seam: observes every FIG that ParseFIG dispatches to a decoder
// (type 0 or 1 with a known extension) before the decoder runs.
typedef void (*FigDispatchObserver)(uint8_t type, uint8_t extension, uint8_t pdOrCharset,
                                    const uint8_t *data, uint8_t len);
void SetFigDispatchObserver(FigDispatchObserver observer);
