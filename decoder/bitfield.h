// Reading fields out of a FIG data field: big-endian values, bit fields
// and the bounds test every decoder makes before it touches an entry.
#pragma once

#include <cstdint>

#include "decoder/fig_decoders.h"

// True when bytes [pos, pos + n) lie inside the view. Computed in unsigned
// so that no sum of small positions can wrap.
inline bool FigHasBytes(FigView fig, unsigned pos, unsigned n) {
    return pos + n <= fig.len;
}

inline uint16_t ReadU16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

inline uint32_t ReadU32(const uint8_t *p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// n bits (1 to 25) starting at bit bitPos of the view, bit 0 being the most
// significant bit of data[0]. Bytes beyond the view read as 0, so a slip in
// a caller's bounds check yields a wrong value, never a read outside.
inline uint32_t ReadBits(FigView fig, unsigned bitPos, unsigned n) {
    const unsigned first = bitPos >> 3;
    const unsigned last = (bitPos + n - 1) >> 3;
    uint32_t acc = 0;
    for (unsigned i = first; i <= last; ++i) acc = (acc << 8) | (i < fig.len ? fig.data[i] : 0u);
    const unsigned dropLow = 7 - ((bitPos + n - 1) & 7);
    return (acc >> dropLow) & ((1u << n) - 1);
}

// The service identifier of FIG 0/2, 0/8, 0/9 and 0/13: 16 bits zero-extended
// with P/D 0, 32 bits with P/D 1.
inline unsigned SIdBytes(uint8_t pd) { return pd ? 4u : 2u; }

inline uint32_t ReadSId(const uint8_t *p, uint8_t pd) {
    return pd ? ReadU32(p) : ReadU16(p);
}
