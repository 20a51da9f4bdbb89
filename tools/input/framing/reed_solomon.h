// The Reed-Solomon code of the PFT layer of EDI (ETSI TS 102 821 clause 7.3):
// RS(255, 207) over GF(256) with field polynomial x^8+x^4+x^3+x^2+1 (0x11D),
// generator roots alpha^1 ... alpha^48, shortened to dataSize data bytes.
//
// A shortened code word here is dataSize data bytes followed by the 48
// parity bytes; the full code word places 207 - dataSize zero bytes between
// them. The decoder corrects erasures (bytes known to be missing) and errors
// together, as long as 2 * errors + erasures <= 48.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kRsParityBytes = 48;
constexpr size_t kRsMaxDataBytes = 207;

// Computes the 48 parity bytes of dataSize (1-207) data bytes.
void RsEncode(const uint8_t *data, size_t dataSize, uint8_t *parity);

// Corrects the shortened code word of dataSize + 48 bytes in place.
// erasures holds erasureCount distinct offsets into the code word (any
// order) whose bytes are missing; their content is ignored. Returns false,
// and leaves the code word's non-erased bytes as they were, when the word
// cannot be corrected (too many errors, or bad arguments).
bool RsDecode(uint8_t *codeword, size_t dataSize, const uint16_t *erasures, size_t erasureCount);
