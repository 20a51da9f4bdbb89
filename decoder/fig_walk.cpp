// The FIG walk over a FIB's data field and the dispatch of each type 0 and
// type 1 FIG to the decoder of its extension. FIGs are read in place in the
// FIB buffer; nothing is copied or allocated.
#include <cstring>

#include "database/changes.h"
#include "database/fast_paths.h"
#include "database/store.h"
#include "decoder/fib.h"
#include "decoder/fig_decoders.h"

namespace {

// The FIB data field is bytes 0-29; the CRC follows.
constexpr uint8_t kLastDataByte = 29;
constexpr uint8_t kEndMarker = 0xFF;

using FigDecoder = void (*)(FigView, uint8_t);

// Indexed by extension; null: no decoder, the FIG is ignored.
constexpr FigDecoder kFig0Decoders[32] = {
    DecodeFIG0_0,  DecodeFIG0_1,  DecodeFIG0_2,  DecodeFIG0_3,  nullptr,       DecodeFIG0_5,
    nullptr,       nullptr,       DecodeFIG0_8,  DecodeFIG0_9,  DecodeFIG0_10, nullptr,
    nullptr,       DecodeFIG0_13, DecodeFIG0_14, nullptr,       DecodeFIG0_16, DecodeFIG0_17,
    DecodeFIG0_18, DecodeFIG0_19, nullptr,       nullptr,       nullptr,       nullptr,
    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,       nullptr,
    nullptr,       DecodeFIG0_31,
};

constexpr FigDecoder kFig1Decoders[8] = {
    DecodeFIG1_0, DecodeFIG1_1, nullptr, nullptr, DecodeFIG1_4, DecodeFIG1_5, nullptr, nullptr,
};

FigDispatchObserver dispatchObserver = nullptr;

// The FIGs whose decoders, given the same bytes again while no record has
// changed, change nothing and print nothing, unless the decoder said
// otherwise (DbRepeatUnsafe) when it applied them: FIG 0/1, 0/2, 0/3, 0/5,
// 0/8, 0/9, 0/13, 0/16, 0/17, 0/18, 0/19 and the labels 1/0, 1/1, 1/4,
// 1/5. Not FIG 0/0 and 0/10 (their counts and times change), 0/14 and
// 0/31 (they trace every time).
constexpr uint32_t kRepeatFree0 = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) |
                                  (1u << 13) | (1u << 16) | (1u << 17) | (1u << 18) | (1u << 19);
constexpr uint32_t kRepeatFree1 = (1u << 0) | (1u << 1) | (1u << 4) | (1u << 5);

// FIGs applied lately, one per slot, each with the generation that the
// records had right after it. len 0: empty (a FIG of length 0 is never
// decoded).
struct SeenFig {
    uint32_t generation;
    uint8_t type;
    uint8_t len;
    uint8_t bytes[31];
};
constexpr unsigned kSeenBits = 11; // 2048 slots of 40 bytes
SeenFig seenFigs[1u << kSeenBits];

// The slot of a FIG: its first and last eight bytes, length and type.
inline SeenFig &SeenSlot(const uint8_t *data, uint8_t type, uint8_t len) {
    uint64_t key = (static_cast<uint64_t>(len) << 3) | type;
    if (len >= 8) {
        uint64_t first, last;
        std::memcpy(&first, data, 8);
        std::memcpy(&last, data + len - 8, 8);
        key ^= first * 0x9E3779B97F4A7C15ull ^ last;
    } else {
        for (unsigned i = 0; i < len; ++i) key = (key << 8) | data[i];
    }
    key *= 0x9E3779B97F4A7C15ull;
    return seenFigs[key >> (64 - kSeenBits)];
}

// ParseFIG's body, inlined into the walk at every optimisation level.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void DispatchFIG(const uint8_t *data, uint8_t type, uint8_t len) {
    // A type 0 or 1 FIG of length 0 has no type field to split: dropped.
    if (len == 0) return;

    FigDecoder decoder = nullptr;
    uint8_t extension = 0;
    uint8_t arg = 0; // P/D flag for type 0, character set (upper nibble) for type 1
    if (type == 0) {
        extension = data[0] & 0x1F;
        arg = (data[0] >> 5) & 0x01;
        decoder = kFig0Decoders[extension];
    } else if (type == 1) {
        extension = data[0] & 0x07;
        arg = data[0] & 0xF0;
        decoder = kFig1Decoders[extension];
    }
    if (!decoder) return;

    if (dispatchObserver) dispatchObserver(type, extension, arg, data, len);
    // Without a database nothing is decoded; the decoders take every record
    // as present.
    if (!DataBaseReady()) return;
    const uint32_t repeatFree = type == 0 ? kRepeatFree0 : kRepeatFree1;
    if (!((repeatFree >> extension) & 1) || !DbFastPathsOn()) {
        decoder(FigView{data, len}, arg);
        return;
    }
    // A repeat of a FIG applied while the records stood as they stand now
    // would change nothing: skipped.
    SeenFig &seen = SeenSlot(data, type, len);
    if (seen.generation == g_dbGeneration && seen.len == len && seen.type == type &&
        std::memcmp(seen.bytes, data, len) == 0)
        return;
    g_dbRepeatUnsafe = false;
    decoder(FigView{data, len}, arg);
    if (g_dbRepeatUnsafe) {
        seen.len = 0;
        return;
    }
    seen.generation = g_dbGeneration;
    seen.type = type;
    seen.len = len;
    std::memcpy(seen.bytes, data, len);
}

} // namespace

void SetFigDispatchObserver(FigDispatchObserver observer) { dispatchObserver = observer; }

void ParseFIG(const uint8_t *data, uint8_t type, uint8_t len) { DispatchFIG(data, type, len); }

void ParseFIB(const uint8_t *fib) {
    // An 8-bit position: a length byte can move it at most to 28 + 32.
    for (uint8_t i = 0; i < kLastDataByte && fib[i] != kEndMarker;) {
        const uint8_t header = fib[i];
        const uint8_t len = header & 0x1F;
        // A length that runs past byte 29 is clipped to the bytes that lie
        // in the data field, so no decoder reads the CRC or past the FIB.
        const uint8_t room = static_cast<uint8_t>(kLastDataByte - i);
        DispatchFIG(fib + i + 1, static_cast<uint8_t>(header >> 5), len < room ? len : room);
        i = static_cast<uint8_t>(i + len + 1);
    }
}
