// The layout of one ETI-NI frame, as far as finding its FIC needs it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kEtiFrameSize = 6144;
constexpr size_t kFibSize = 32;
// Bytes 0-3 (error level and frame sync) are all a stream needs to be
// recognised as ETI.
constexpr size_t kEtiSyncBytes = 4;

struct EtiFrameHeader {
    bool ficPresent;         // FICF
    int transmissionMode;    // 1-4
    size_t ficOffset;        // first FIC byte within the frame
    size_t ficSize;          // 96, or 128 in mode III
};

// True when bytes 1-3 hold either of the two frame sync words.
bool HasEtiFrameSync(const uint8_t *frame);

// Reads the frame characterisation of a whole frame; false when the frame
// has no sync word.
bool ReadEtiFrameHeader(const uint8_t *frame, EtiFrameHeader *header);
