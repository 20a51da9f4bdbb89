// Cuts a stream of back-to-back EDI AF packets (what a TCP client of an
// EDI output receives) into packets and takes the FIC of each. A damaged
// packet (wrong CRC, impossible LEN, malformed items) is skipped and
// counted; bytes that start no packet are skipped until one starts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/edi_af.h"
#include "framing/input_report.h"

class AfStream {
public:
    explicit AfStream(uint64_t startOffset = 0) : window_(startOffset), skipFrom_(startOffset) {}

    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out);
    // The end of the input: an incomplete last packet is counted as the tail.
    void Finish(FramerOutput *out);

    size_t BytesHeld() const { return window_.Held(); }

private:
    void Process(FramerOutput *out, bool atEnd);
    void Resumed(FramerOutput *out);

    ByteWindow window_;
    bool skipping_ = false;
    bool everLocked_ = false;
    uint64_t skipFrom_ = 0;
    uint64_t claimedSize_ = 0; // what the damaged packet at skipFrom_ claimed to span, 0 if unknown
    bool crcWrong_ = false;    // it was whole, with a wrong CRC
};
