// The raw FIC stream framer, and the FIB CRC check it is built on.
#include "framing/fic_aligner.h"

#include "framing/crc16.h"
#include "framing/eti_frame.h"
#include "framing/stream_framer.h"

bool FibCrcGood(const uint8_t *fib) {
    return Crc16Follows(fib, kFibSize - 2);
}

namespace {

constexpr size_t kRunToLock = 3; // good FIBs in a row that make a phase

// kRunToLock good FIBs from bytes on, or as many as the end leaves.
bool RunPasses(const uint8_t *bytes, size_t size, size_t run) {
    for (size_t i = 0; i < run; ++i)
        if ((i + 1) * kFibSize > size || !FibCrcGood(bytes + i * kFibSize)) return false;
    return run > 0;
}

class FicAligner final : public StreamFramer {
public:
    FicAligner() : StreamFramer(false, "FIB", "FIB phase with good CRCs", "stray bytes") {}

private:
    void Process(FramerOutput *out, bool atEnd) override {
        for (;;) {
            const uint8_t *bytes = window_.Data();
            const size_t size = window_.Size();
            if (locked_) {
                if (size < kFibSize) return;
                if (!FibCrcGood(bytes)) {
                    bool needMore = false;
                    const size_t shift = OtherPhase(atEnd, &needMore);
                    if (needMore) return;
                    if (shift != 0) {
                        // A slip: the FIBs go on elsewhere.
                        out->counts.bytesSkipped += shift;
                        ++out->counts.resyncs;
                        out->Note("input: FIB phase lost at offset " + std::to_string(window_.Offset()) +
                                  ", found again " + std::to_string(shift) + " bytes on");
                        window_.Consume(shift);
                        continue;
                    }
                }
                out->TakeFib(bytes);
                window_.Consume(kFibSize);
                continue;
            }
            // The first phase: a run of good FIBs; at the end a shorter run is
            // enough when it is all that is left.
            size_t run = kRunToLock;
            if (size < run * kFibSize) {
                if (!atEnd) return;
                run = size / kFibSize;
                if (run == 0) return;
            }
            if (RunPasses(bytes, size, run)) {
                Relock(out);
                continue;
            }
            window_.Consume(1);
        }
    }

    // The smallest shift 1-31 from the window's start where kRunToLock FIBs
    // pass, or 0. *needMore: the bytes do not yet reach far enough to tell.
    size_t OtherPhase(bool atEnd, bool *needMore) const {
        *needMore = false;
        const uint8_t *bytes = window_.Data();
        const size_t size = window_.Size();
        for (size_t shift = 1; shift < kFibSize; ++shift) {
            size_t run = kRunToLock;
            if (shift + run * kFibSize > size) {
                if (!atEnd) {
                    *needMore = true;
                    return 0;
                }
                run = (size - shift) / kFibSize; // at the end, what is left must pass
            }
            if (RunPasses(bytes + shift, size - shift, run)) return shift;
        }
        return 0;
    }
};

} // namespace

std::unique_ptr<ByteFramer> MakeFicAligner() { return std::make_unique<FicAligner>(); }
