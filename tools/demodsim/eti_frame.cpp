#include "eti_frame.h"

namespace {

// FSYNC alternates between these two from frame to frame. Either is accepted
// in any frame, so a recording that lost a frame still plays.
constexpr uint32_t kSyncEven = 0x073AB6;
constexpr uint32_t kSyncOdd = 0xF8C549;

constexpr size_t kFrameCharacterisationEnd = 8;
constexpr size_t kStreamCharacterisationSize = 4;
constexpr size_t kEndOfHeaderSize = 4;

int ModeFromMid(unsigned mid) {
    return mid == 0 ? 4 : static_cast<int>(mid);
}

} // namespace

bool HasEtiFrameSync(const uint8_t *frame) {
    const uint32_t sync = (uint32_t{frame[1]} << 16) | (uint32_t{frame[2]} << 8) | frame[3];
    return sync == kSyncEven || sync == kSyncOdd;
}

bool ReadEtiFrameHeader(const uint8_t *frame, EtiFrameHeader *header) {
    if (!HasEtiFrameSync(frame)) return false;
    const unsigned streamCount = frame[5] & 0x7F;
    const unsigned mid = (frame[6] >> 3) & 0x03;
    header->ficPresent = (frame[5] & 0x80) != 0;
    header->transmissionMode = ModeFromMid(mid);
    header->ficOffset = kFrameCharacterisationEnd + streamCount * kStreamCharacterisationSize +
                        kEndOfHeaderSize;
    header->ficSize = header->transmissionMode == 3 ? 4 * kFibSize : 3 * kFibSize;
    return true;
}
