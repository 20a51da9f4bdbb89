// Reading a FIG data field: one cursor that every entry walk uses. An
// entry's length is tested once with Has(n); its fields are then taken in
// the order of the FIG's table, without further checks. Values of several
// bytes are big-endian, bit fields most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/fig_decoders.h"

struct FigCursor {
    const uint8_t *pos;
    const uint8_t *end;
    unsigned bit; // bits of *pos already taken, 0-7

    // The cursor at byte `at` of the FIG data field (byte 0 is the type
    // field); at most len.
    static FigCursor At(FigView fig, unsigned at) { return FigCursor{fig.data + at, fig.data + fig.len, 0}; }

    // True while a byte is left.
    bool More() const { return pos < end; }

    // True when n more bytes, counted from the current byte, lie inside the
    // data field. The readers below rely on this test having been made.
    bool Has(unsigned n) const { return static_cast<size_t>(end - pos) >= n; }

    // The next n bits (1 to 25), most significant first.
    uint32_t Bits(unsigned n) {
        const unsigned upTo = bit + n; // bits counted from the start of *pos
        const unsigned bytes = (upTo + 7) >> 3;
        uint32_t acc = 0;
#if defined(__GNUC__)
#pragma GCC unroll 4
#endif
        for (unsigned i = 0; i < bytes; ++i) acc = (acc << 8) | pos[i];
        acc = (acc >> (bytes * 8 - upTo)) & ((1u << n) - 1);
        pos += upTo >> 3;
        bit = upTo & 7;
        return acc;
    }

    // Whole bytes, at a byte boundary.
    uint8_t U8() { return *pos++; }
    uint16_t U16() {
        const uint16_t v = static_cast<uint16_t>((pos[0] << 8) | pos[1]);
        pos += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v = (static_cast<uint32_t>(pos[0]) << 24) | (static_cast<uint32_t>(pos[1]) << 16) |
                           (static_cast<uint32_t>(pos[2]) << 8) | pos[3];
        pos += 4;
        return v;
    }

    // The service identifier of FIG 0/2, 0/8, 0/13 and 1/4: 16 bits,
    // zero-extended, with P/D 0; 32 bits with P/D 1.
    uint32_t SId(uint8_t pd) { return pd ? U32() : U16(); }

    // Passes over n bytes (reserved fields, data already copied).
    void Skip(unsigned n) { pos += n; }
};

// The bytes an SId takes with the P/D flag given.
inline unsigned SIdBytes(uint8_t pd) { return pd ? 4u : 2u; }
