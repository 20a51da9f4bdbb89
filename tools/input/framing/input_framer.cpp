#include "framing/input_framer.h"

#include "framing/af_stream.h"
#include "input_codes.h"
#include "framing/edi_af.h"
#include "framing/eti_frame.h"
#include "framing/eti_framer.h"
#include "framing/fic_aligner.h"
#include "framing/pcap_reader.h"

namespace {

constexpr uint32_t kFicStreamFibsPerFrame = 3; // as mode I: 3 FIBs per 24 ms

enum class Verdict { kYes, kNo, kNeedMore };

Verdict LooksLikeEti(const uint8_t *bytes, size_t size) {
    EtiFrameHeader header;
    switch (CheckEtiHeader(bytes, size, &header)) {
    case EtiHeaderCheck::kGood: return Verdict::kYes;
    case EtiHeaderCheck::kNeedMore: return Verdict::kNeedMore;
    default: return Verdict::kNo;
    }
}

Verdict LooksLikeAf(const uint8_t *bytes, size_t size) {
    size_t packetSize = 0;
    EdiFic fic;
    switch (ParseAfPacket(bytes, size, &packetSize, &fic)) {
    case AfResult::kFic:
    case AfResult::kNoFic: return Verdict::kYes;
    case AfResult::kNeedMore: return Verdict::kNeedMore;
    default: return Verdict::kNo;
    }
}

// A run of FIBs with good CRCs; at the end of the input a shorter run is
// enough when it reaches the end.
Verdict LooksLikeFic(const uint8_t *bytes, size_t size, bool atEnd) {
    size_t run = InputFramer::kFicRunToRecognise;
    if (size < run * kFibSize) {
        if (!atEnd) {
            // Decided early when a FIB fails before the bytes run out.
            for (size_t i = 0; (i + 1) * kFibSize <= size; ++i)
                if (!FibCrcGood(bytes + i * kFibSize)) return Verdict::kNo;
            return Verdict::kNeedMore;
        }
        run = size / kFibSize;
        if (run == 0) return Verdict::kNo;
    }
    for (size_t i = 0; i < run; ++i)
        if (!FibCrcGood(bytes + i * kFibSize)) return Verdict::kNo;
    return Verdict::kYes;
}

} // namespace

void InputFramer::Feed(const uint8_t *bytes, size_t count, FramerOutput *out) {
    if (rejected_) return;
    bytesFed_ += count;
    out->counts.bytesRead = bytesFed_;
    if (format_ == kInputFormatNone) {
        pending_.Append(bytes, count);
        Detect(out, false);
        return;
    }
    framer_->Feed(bytes, count, out);
}

void InputFramer::Finish(FramerOutput *out) {
    if (rejected_) return;
    if (bytesFed_ == 0) return; // empty: nothing to reject
    if (format_ == kInputFormatNone) Detect(out, true);
    if (format_ == kInputFormatNone) {
        rejected_ = true;
        return;
    }
    framer_->Finish(out);
}

void InputFramer::Detect(FramerOutput *out, bool atEnd) {
    const uint8_t *base = pending_.Data();
    const size_t size = pending_.Size();
    if (scanned_ == 0 && (size >= 4 || atEnd)) {
        if (LooksLikePcap(base, size)) {
            Start(kInputFormatPcap, out);
            return;
        }
    } else if (scanned_ == 0) {
        return;
    }
    for (; scanned_ < size; ++scanned_) {
        if (scanned_ >= kSearchLimit) {
            rejected_ = true;
            return;
        }
        const uint8_t *at = base + scanned_;
        const size_t left = size - static_cast<size_t>(scanned_);
        const Verdict checks[] = {LooksLikeEti(at, left), LooksLikeAf(at, left), LooksLikeFic(at, left, atEnd)};
        const int formats[] = {kInputFormatEti, kInputFormatEdi, kInputFormatFic};
        bool waiting = false;
        for (size_t i = 0; i < 3; ++i) {
            if (checks[i] == Verdict::kYes && !waiting) {
                Start(formats[i], out);
                return;
            }
            if (checks[i] == Verdict::kNeedMore) waiting = true;
        }
        // An earlier kind still undecided for lack of bytes waits for them.
        if (waiting && !atEnd) return;
    }
}

void InputFramer::Start(int format, FramerOutput *out) {
    format_ = format;
    switch (format) {
    case kInputFormatEti: framer_ = MakeEtiFramer(); break;
    case kInputFormatEdi: framer_ = MakeAfStream(); break;
    case kInputFormatPcap: framer_ = std::make_unique<PcapReader>(); break;
    default:
        framer_ = MakeFicAligner();
        out->fibsPerFrame = kFicStreamFibsPerFrame;
        break;
    }
    // The bytes before the first unit go through the framer too: it skips
    // and counts them as it would anywhere.
    framer_->Feed(pending_.Data(), pending_.Size(), out);
    pending_ = ByteWindow();
}

size_t InputFramer::BytesHeld() const {
    return pending_.Held() + (framer_ ? framer_->BytesHeld() : 0);
}

std::string InputFramer::RejectionText() const {
    // Said as searched: the first kSearchLimit bytes, or all of a shorter input.
    const std::string where = bytesFed_ >= kSearchLimit
                                  ? "in the first " + std::to_string(kSearchLimit / (1024 * 1024)) + " MB"
                                  : "in its " + std::to_string(bytesFed_) + (bytesFed_ == 1 ? " byte" : " bytes");
    return "no ETI-NI frame (frame sync and header CRC), EDI AF packet, pcap capture or run of FIBs with good "
           "CRCs " + where;
}
