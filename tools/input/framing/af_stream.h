// Cuts a stream of back-to-back EDI AF packets (what a TCP client of an
// EDI output receives) into packets and takes the FIC of each. A damaged
// packet (wrong CRC, impossible LEN, malformed items) is skipped and
// counted; bytes that start no packet are skipped until one starts.
#pragma once

#include <cstdint>

#include "framing/stream_framer.h"

// Locked from the start: a packet is expected at the first byte.
class AfStream final : public StreamFramer {
public:
    explicit AfStream(uint64_t startOffset = 0)
        : StreamFramer(startOffset, true, "AF packet") {}

private:
    void Process(FramerOutput *out, bool atEnd) override;
    void Resumed(FramerOutput *out);

    uint64_t claimedSize_ = 0; // what the damaged packet at skipFrom_ claimed to span, 0 if unknown
    bool crcWrong_ = false;    // it was whole, with a wrong CRC
};
