#include "framing/edi_af.h"

#include <cstring>

#include "framing/crc16.h"

namespace {

constexpr size_t kTagHeaderSize = 8; // name (4), length in bits (4)
constexpr size_t kFibBytes = 32;

// deti (ETSI TS 102 693 clause 5.1.2): flags, FCT, STAT, MID/FP, MNSC.
constexpr size_t kDetiFixedSize = 6;
constexpr size_t kDetiTimeSize = 8; // UTCO (1), SECONDS (4), TSTA (3)
constexpr size_t kDetiRfudSize = 3;

uint32_t Be32(const uint8_t *p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

enum class Items { kMalformed, kFic, kNoFic };

// The deti item's value: its length must be what its flags add up to.
Items ReadDeti(const uint8_t *value, size_t bytes, uint32_t bits, EdiFic *fic) {
    if (bits % 8 != 0 || bytes < kDetiFixedSize) return Items::kMalformed;
    const bool atstf = (value[0] & 0x80) != 0;
    const bool ficf = (value[0] & 0x40) != 0;
    const bool rfudf = (value[0] & 0x20) != 0;
    const unsigned mid = value[3] >> 6;
    const size_t ficSize = ficf ? (mid == 3 ? 4 : 3) * kFibBytes : 0;
    const size_t expected =
        kDetiFixedSize + (atstf ? kDetiTimeSize : 0) + ficSize + (rfudf ? kDetiRfudSize : 0);
    if (bytes != expected) return Items::kMalformed;
    if (!ficf) return Items::kNoFic;
    fic->transmissionMode = mid == 0 ? 4 : static_cast<int>(mid);
    fic->fibCount = static_cast<uint32_t>(ficSize / kFibBytes);
    std::memcpy(fic->fic, value + kDetiFixedSize + (atstf ? kDetiTimeSize : 0), ficSize);
    return Items::kFic;
}

// The TAG items of a payload (ETSI TS 102 821 clause 5.1). Fewer than a
// TAG header's bytes at the end are padding; *dmy and unknown items are
// skipped by their length.
Items ReadTagItems(const uint8_t *payload, size_t size, EdiFic *fic) {
    bool haveFic = false;
    bool deti = true; // no *ptr: taken as DETI, the only protocol these items serve
    size_t at = 0;
    while (size - at >= kTagHeaderSize) {
        const uint8_t *item = payload + at;
        const uint32_t bits = Be32(item + 4);
        const size_t bytes = bits / 8 + (bits % 8 != 0 ? 1 : 0);
        if (bytes > size - at - kTagHeaderSize) return Items::kMalformed;
        const uint8_t *value = item + kTagHeaderSize;
        if (std::memcmp(item, "*ptr", 4) == 0) {
            if (bytes < 4) return Items::kMalformed;
            deti = std::memcmp(value, "DETI", 4) == 0;
        } else if (std::memcmp(item, "deti", 4) == 0 && !haveFic) {
            EdiFic found;
            const Items read = ReadDeti(value, bytes, bits, &found);
            if (read == Items::kMalformed) return read;
            if (read == Items::kFic) {
                *fic = found;
                haveFic = true;
            }
        }
        at += kTagHeaderSize + bytes;
    }
    return haveFic && deti ? Items::kFic : Items::kNoFic;
}

} // namespace

AfResult ParseAfPacket(const uint8_t *bytes, size_t size, size_t *packetSize, EdiFic *fic) {
    *packetSize = 0;
    // A first byte or two that cannot start a packet is known bad at once.
    if ((size >= 1 && bytes[0] != 'A') || (size >= 2 && bytes[1] != 'F')) {
        *packetSize = 1;
        return AfResult::kBad;
    }
    if (size < kAfHeaderSize) return AfResult::kNeedMore;
    const uint32_t len = Be32(bytes + 2);
    const uint8_t ar = bytes[8];
    const bool crcPresent = (ar & 0x80) != 0;
    const unsigned major = (ar >> 4) & 0x07;
    if (len > kAfMaxPayload || !crcPresent || major != 1) {
        *packetSize = 1;
        return AfResult::kBad;
    }
    const size_t whole = kAfHeaderSize + len + kAfCrcSize;
    if (size < whole) {
        *packetSize = whole;
        return AfResult::kNeedMore;
    }
    // A damaged packet gives up one byte only: the next packet may start
    // inside what its LEN claimed.
    if (!Crc16Follows(bytes, kAfHeaderSize + len)) {
        *packetSize = 1;
        return AfResult::kBad;
    }
    if (bytes[9] != 'T') {
        *packetSize = whole;
        return AfResult::kNoFic;
    }
    const Items items = ReadTagItems(bytes + kAfHeaderSize, len, fic);
    // A malformed packet that passed its CRC is whole: it is skipped whole.
    *packetSize = whole;
    if (items == Items::kMalformed) return AfResult::kBad;
    return items == Items::kFic ? AfResult::kFic : AfResult::kNoFic;
}

bool AfCrcWrong(const uint8_t *bytes, size_t size) {
    if (size < kAfHeaderSize + kAfCrcSize || bytes[0] != 'A' || bytes[1] != 'F') return false;
    const uint64_t len = uint64_t{bytes[2]} << 24 | uint64_t{bytes[3]} << 16 | uint64_t{bytes[4]} << 8 | bytes[5];
    if (len > kAfMaxPayload || kAfHeaderSize + len + kAfCrcSize > size) return false;
    return !Crc16Follows(bytes, kAfHeaderSize + static_cast<size_t>(len));
}
