#include "framing/eti_frame.h"

#include "framing/crc16.h"

namespace {

// FSYNC alternates between these two from frame to frame. Either is accepted
// in any frame, so a recording that lost a frame still plays.
constexpr uint32_t kSyncEven = 0x073AB6;
constexpr uint32_t kSyncOdd = 0xF8C549;

constexpr size_t kFrameCharacterisationEnd = 8;
constexpr size_t kStreamCharacterisationSize = 4;
constexpr size_t kMnscSize = 2;
constexpr size_t kHeaderCrcSize = 2;
constexpr size_t kEofTistSize = 8; // CRC and RFU of the EOF, then TIST

int ModeFromMid(unsigned mid) {
    return mid == 0 ? 4 : static_cast<int>(mid);
}

} // namespace

bool HasEtiFrameSync(const uint8_t *frame) {
    const uint32_t sync = (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
    return sync == kSyncEven || sync == kSyncOdd;
}

EtiHeaderCheck CheckEtiHeader(const uint8_t *bytes, size_t available, EtiFrameHeader *header) {
    if (available < 4) return EtiHeaderCheck::kNeedMore;
    if (!HasEtiFrameSync(bytes)) return EtiHeaderCheck::kNoSync;
    if (available < kFrameCharacterisationEnd) return EtiHeaderCheck::kNeedMore;
    const unsigned streams = bytes[5] & 0x7F;
    const size_t crcAt = kFrameCharacterisationEnd + streams * kStreamCharacterisationSize + kMnscSize;
    const size_t headerSize = crcAt + kHeaderCrcSize;
    if (available < headerSize) return EtiHeaderCheck::kNeedMore;
    // The CRC starts after ERR and FSYNC.
    if (!Crc16Follows(bytes + 4, crcAt - 4)) return EtiHeaderCheck::kBadCrc;

    const unsigned mid = (bytes[6] >> 3) & 0x03;
    header->errorLevel = bytes[0];
    header->ficPresent = (bytes[5] & 0x80) != 0;
    header->transmissionMode = ModeFromMid(mid);
    header->ficOffset = headerSize;
    header->ficSize = header->transmissionMode == 3 ? 4 * kFibSize : 3 * kFibSize;
    // FL counts the 4-byte words of the stream characterisations, EOH and
    // the main stream: the FIC and every stream's STL (in 8-byte units).
    const unsigned frameLength = (unsigned{bytes[6]} & 0x07) << 8 | bytes[7];
    size_t words = streams + 1 + (header->ficPresent ? header->ficSize / 4 : 0);
    for (unsigned s = 0; s < streams; ++s) {
        const uint8_t *stc = bytes + kFrameCharacterisationEnd + s * kStreamCharacterisationSize;
        words += 2 * ((unsigned{stc[2]} & 0x03) << 8 | stc[3]);
    }
    header->lengthConsistent =
        frameLength == words && kFrameCharacterisationEnd + words * 4 + kEofTistSize <= kEtiFrameSize;
    return EtiHeaderCheck::kGood;
}
