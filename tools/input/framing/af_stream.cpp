// The AF packet stream framer.
#include "framing/af_stream.h"

#include "framing/edi_af.h"
#include "framing/stream_framer.h"

namespace {

// Locked from the start: a packet is expected at the first byte.
class AfStream final : public StreamFramer {
public:
    AfStream() : StreamFramer(true, "AF packet") {}

private:
    void Process(FramerOutput *out, bool atEnd) override {
        while (window_.Size() > 0) {
            size_t packetSize = 0;
            EdiFic fic;
            const AfResult result = ParseAfPacket(window_.Data(), window_.Size(), &packetSize, &fic);
            if (result == AfResult::kNeedMore) {
                if (!atEnd) return;
                // At the end nothing more comes: a packet that never completes is the tail.
                if (locked_) return;
                window_.Consume(1);
                continue;
            }
            if (result == AfResult::kBad) {
                if (locked_) {
                    locked_ = false;
                    skipFrom_ = window_.Offset();
                    claimedSize_ = 0;
                    const uint8_t *b = window_.Data();
                    if (window_.Size() >= kAfHeaderSize && b[0] == 'A' && b[1] == 'F') {
                        const uint64_t len = uint64_t{b[2]} << 24 | uint64_t{b[3]} << 16 | uint64_t{b[4]} << 8 | b[5];
                        claimedSize_ = kAfHeaderSize + len + kAfCrcSize;
                    }
                    crcWrong_ = AfCrcWrong(b, window_.Size());
                }
                window_.Consume(packetSize);
                continue;
            }
            if (!locked_) Resumed(out);
            if (result == AfResult::kFic)
                out->TakeFrame(fic.fic, fic.fibCount, fic.transmissionMode, window_.Offset());
            window_.Consume(packetSize);
            everLocked_ = true;
            skipFrom_ = window_.Offset();
        }
    }

    // Skipped bytes after a packet: the damaged one just skipped when they span
    // what it claimed, else a loss of the stream.
    void Resumed(FramerOutput *out) {
        const uint64_t from = skipFrom_;
        const uint64_t skipped = Relock(out);
        if (skipped == 0) return;
        if (claimedSize_ == skipped) {
            ++out->counts.damagedSkipped;
            if (crcWrong_) ++out->counts.afBadCrc;
            out->Note("input: damaged AF packet at offset " + std::to_string(from) + " skipped");
        } else {
            ++out->counts.resyncs;
            out->Note("input: AF packets lost at offset " + std::to_string(from) + ", found again at offset " +
                      std::to_string(window_.Offset()) + " after " + std::to_string(skipped) + " bytes");
        }
    }

    uint64_t claimedSize_ = 0; // what the damaged packet at skipFrom_ claimed to span, 0 if unknown
    bool crcWrong_ = false;    // it was whole, with a wrong CRC
};

} // namespace

std::unique_ptr<ByteFramer> MakeAfStream() { return std::make_unique<AfStream>(); }
