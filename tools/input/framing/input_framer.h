// Tells the format of a recording or stream from its content and frames
// it: ETI-NI (by frame sync and header CRC), a stream of EDI AF packets,
// a pcap or pcapng capture of EDI over UDP, or a raw FIC stream (by the
// FIB CRC phase). Bytes are fed as they come, in pieces of any size.
//
// The format is the first of these found in the input, at the earliest
// offset. Nothing recognisable within the first kSearchLimit bytes makes
// the input rejected; what was held while looking is bounded by the same
// amount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framing/byte_framer.h"
#include "framing/input_report.h"

class InputFramer final : public ByteFramer {
public:
    static constexpr size_t kSearchLimit = 4 * 1024 * 1024;
    // FIBs with good CRCs in a row that make a raw FIC stream: more than an
    // ETI frame or an EDI packet holds, so that neither is taken for one.
    static constexpr size_t kFicRunToRecognise = 8;

    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out) override;
    // The end of the input.
    void Finish(FramerOutput *out) override;

    int Format() const { return format_; } // kInputFormat..., None until known
    bool Rejected() const { return rejected_; }
    // The bytes held while framing (the search window and the framer's):
    // bounded whatever the input, see kSearchLimit.
    size_t BytesHeld() const override;
    // One line naming what was looked for and in how many bytes, once
    // rejected.
    std::string RejectionText() const;

private:
    void Detect(FramerOutput *out, bool atEnd);
    void Start(int format, FramerOutput *out);

    std::unique_ptr<ByteFramer> framer_; // of the format, once known
    ByteWindow pending_; // bytes held until the format is known
    uint64_t scanned_ = 0;
    uint64_t bytesFed_ = 0;
    int format_ = 0;
    bool rejected_ = false;
};
