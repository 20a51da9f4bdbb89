// Finds the 32-byte phase of a raw FIC stream where FIBs pass their CRC
// (three in a row), and keeps it: a FIB that fails at the phase is damage
// the library's CRC check deals with, and is handed on, unless another
// phase shows three good FIBs in a row from there; that is a slip, and the
// phase moves to it. Stray bytes are skipped and counted; memory stays
// within a few FIBs.
#pragma once

#include <cstdint>
#include <memory>

#include "framing/byte_framer.h"

// A framer of such a stream, from its first byte.
std::unique_ptr<ByteFramer> MakeFicAligner();

// True when the 32 bytes hold a FIB whose CRC is good.
bool FibCrcGood(const uint8_t *fib);
