// Finds ETI-NI frames in a byte stream by their frame sync, confirmed by
// the header CRC, and takes the FIC of every frame that passes. Bytes
// before and between frames are skipped; a frame whose sync, header CRC,
// error level, FICF or FL fails is skipped and counted, the lock kept while
// frames follow 6144 bytes apart, and found again by searching when not.
// Memory stays within two frames whatever arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/stream_framer.h"

class EtiFramer final : public StreamFramer {
public:
    // startOffset: where the first byte fed sits in the whole input.
    explicit EtiFramer(uint64_t startOffset = 0)
        : StreamFramer(startOffset, false, "ETI frame") {}

private:
    void Process(FramerOutput *out, bool atEnd) override;
    void Found(FramerOutput *out);
    void TakeFrame(FramerOutput *out);
    static size_t NextSyncCandidate(const uint8_t *bytes, size_t size);

    const char *lossReason_ = nullptr; // why the frame expected at skipFrom_ failed
};
