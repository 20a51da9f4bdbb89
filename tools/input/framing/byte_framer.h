// What every framer of a byte input offers: bytes fed as they come, in
// pieces of any size, the end of the input, and the memory it holds while
// framing. The input framer tells the format and hands the bytes on to the
// framer of that format through this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/input_report.h"

class ByteFramer {
public:
    ByteFramer() = default;
    virtual ~ByteFramer() = default;
    ByteFramer(const ByteFramer &) = delete;
    ByteFramer &operator=(const ByteFramer &) = delete;

    // Takes count more bytes; the FIC of every unit completed goes to *out.
    virtual void Feed(const uint8_t *bytes, size_t count, FramerOutput *out) = 0;
    // The end of the input.
    virtual void Finish(FramerOutput *out) = 0;
    // The bytes held while framing: bounded whatever the input.
    virtual size_t BytesHeld() const = 0;
};
