// The FIG walk over a FIB's data field and the dispatch of each type 0 and
// type 1 FIG to the decoder of its extension. FIGs are read in place in the
// FIB buffer; nothing is copied or allocated.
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
    decoder(FigView{data, len}, arg);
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
