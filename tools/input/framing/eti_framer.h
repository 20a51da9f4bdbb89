// Finds ETI-NI frames in a byte stream by their frame sync, confirmed by
// the header CRC, and takes the FIC of every frame that passes. Bytes
// before and between frames are skipped; a frame whose sync, header CRC,
// error level, FICF or FL fails is skipped and counted, the lock kept while
// frames follow 6144 bytes apart, and found again by searching when not.
// Memory stays within two frames whatever arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/input_report.h"

class EtiFramer {
public:
    // startOffset: where the first byte fed sits in the whole input.
    explicit EtiFramer(uint64_t startOffset = 0) : window_(startOffset), skipFrom_(startOffset) {}

    // Takes count more bytes; the FIC of every frame completed goes to *out.
    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out);
    // The end of the input: an incomplete last frame is counted as the tail.
    void Finish(FramerOutput *out);

    size_t BytesHeld() const { return window_.Held(); }

private:
    void Process(FramerOutput *out, bool atEnd);
    void Found(FramerOutput *out);
    void TakeFrame(FramerOutput *out);
    static size_t NextSyncCandidate(const uint8_t *bytes, size_t size);

    ByteWindow window_;
    bool locked_ = false;      // a frame is expected at the window's start
    bool everLocked_ = false;
    uint64_t skipFrom_ = 0;    // where the bytes being skipped began
    const char *lossReason_ = nullptr; // why the frame expected at skipFrom_ failed
};
