// The layout of one ETI-NI frame (EN 300 799), as far as finding and
// checking its FIC needs it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kEtiFrameSize = 6144;
constexpr size_t kFibSize = 32;
// The largest header: ERR, FSYNC, FC (4), 127 stream characterisations,
// EOH (4).
constexpr size_t kEtiMaxHeaderSize = 8 + 127 * 4 + 4;

struct EtiFrameHeader {
    uint8_t errorLevel;      // ERR: 0xFF when the frame is free of errors
    bool ficPresent;         // FICF
    int transmissionMode;    // 1-4
    size_t ficOffset;        // first FIC byte within the frame (the end of the header)
    size_t ficSize;          // 96, or 128 in mode III
    bool lengthConsistent;   // FL equals what the stream lengths add up to, and the frame holds it
};

// The first bytes of the two frame sync words (0x073AB6, 0xF8C549).
constexpr uint8_t kEtiSyncFirstEven = 0x07;
constexpr uint8_t kEtiSyncFirstOdd = 0xF8;

// True when bytes 1-3 hold either of the two frame sync words.
bool HasEtiFrameSync(const uint8_t *frame);

enum class EtiHeaderCheck { kGood, kNoSync, kBadCrc, kNeedMore };

// Checks the header starting at bytes[0..available): the frame sync, then
// the header CRC over FC, the stream characterisations and MNSC. kNeedMore
// when the sync is there but not yet the whole header. A good header is
// read into *header.
EtiHeaderCheck CheckEtiHeader(const uint8_t *bytes, size_t available, EtiFrameHeader *header);
