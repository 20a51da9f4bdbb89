// The ETI-NI frame stream framer.
#include "framing/eti_framer.h"

#include <cstring>

#include "framing/eti_frame.h"
#include "framing/stream_framer.h"

namespace {

// How far on the next frame could start: the next byte that could begin a
// sync word (a frame's bytes 1-3), so that a long stretch without one (a
// file of zeros) is passed over quickly. Always at least 1; the last byte
// stays when none is found, as it could still start one.
size_t NextSyncCandidate(const uint8_t *bytes, size_t size) {
    // Eight bytes at a time while none of them is either first byte.
    const auto holds = [](uint64_t word, uint8_t byte) {
        const uint64_t v = word ^ (0x0101010101010101ull * byte);
        return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
    };
    size_t at = 2;
    for (; at + 8 <= size; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, sizeof word);
        if (holds(word, kEtiSyncFirstEven) || holds(word, kEtiSyncFirstOdd)) break;
    }
    for (; at < size; ++at)
        if (bytes[at] == kEtiSyncFirstEven || bytes[at] == kEtiSyncFirstOdd) return at - 1;
    return size > 1 ? size - 1 : 1;
}

class EtiFramer final : public StreamFramer {
public:
    EtiFramer() : StreamFramer(false, "ETI frame") {}

private:
    void Process(FramerOutput *out, bool atEnd) override {
        for (;;) {
            const uint8_t *bytes = window_.Data();
            const size_t size = window_.Size();
            EtiFrameHeader header;
            if (locked_) {
                if (size < kEtiFrameSize) return; // the frame is taken whole
                const EtiHeaderCheck check = CheckEtiHeader(bytes, size, &header);
                if (check == EtiHeaderCheck::kGood) {
                    TakeFrame(out);
                    continue;
                }
                // The frame expected here is damaged: search from its next byte.
                locked_ = false;
                skipFrom_ = window_.Offset();
                lossReason_ = check == EtiHeaderCheck::kNoSync ? "no frame sync" : "header CRC wrong";
                window_.Consume(1);
                continue;
            }
            const EtiHeaderCheck check = CheckEtiHeader(bytes, size, &header);
            if (check == EtiHeaderCheck::kNeedMore && !atEnd) return;
            if (check == EtiHeaderCheck::kGood) {
                Found(out);
                continue;
            }
            if (size == 0) return;
            window_.Consume(check == EtiHeaderCheck::kNoSync ? NextSyncCandidate(bytes, size) : 1);
        }
    }

    // A good header at the window's start ends a search.
    void Found(FramerOutput *out) {
        const uint64_t from = skipFrom_;
        const uint64_t skipped = Relock(out);
        if (skipped > 0 && lossReason_ != nullptr && skipped % kEtiFrameSize == 0) {
            // Frames went on 6144 bytes apart: the lock held over damaged frames.
            const uint64_t frames = skipped / kEtiFrameSize;
            out->counts.damagedSkipped += frames;
            out->Note("input: " + std::to_string(frames) + " damaged ETI frame" + (frames == 1 ? "" : "s") +
                      " at offset " + std::to_string(from) + " skipped (" + lossReason_ + ")");
        } else if (skipped > 0) {
            ++out->counts.resyncs;
            out->Note("input: ETI frame lock lost at offset " + std::to_string(from) + " (" +
                      (lossReason_ != nullptr ? lossReason_ : "damaged frame") + "), found again at offset " +
                      std::to_string(window_.Offset()) + " after " + std::to_string(skipped) + " bytes");
        }
        lossReason_ = nullptr;
    }

    // A whole frame with a good header at the window's start.
    void TakeFrame(FramerOutput *out) {
        EtiFrameHeader header;
        CheckEtiHeader(window_.Data(), window_.Size(), &header);
        const uint64_t at = window_.Offset();
        const char *damage = nullptr;
        if (header.errorLevel != 0xFF) damage = "error level set";
        else if (!header.ficPresent) damage = "no FIC";
        else if (!header.lengthConsistent) damage = "frame length inconsistent";
        if (damage != nullptr) {
            ++out->counts.damagedSkipped;
            out->counts.bytesSkipped += kEtiFrameSize;
            out->Note("input: damaged ETI frame at offset " + std::to_string(at) + " skipped (" + damage + ")");
        } else {
            out->TakeFrame(window_.Data() + header.ficOffset, static_cast<uint32_t>(header.ficSize / kFibSize),
                           header.transmissionMode, at);
        }
        window_.Consume(kEtiFrameSize);
        skipFrom_ = window_.Offset();
    }

    const char *lossReason_ = nullptr; // why the frame expected at skipFrom_ failed
};

} // namespace

std::unique_ptr<ByteFramer> MakeEtiFramer() { return std::make_unique<EtiFramer>(); }
