/*
 * Finds where 32-byte FIBs begin in an unmarked byte stream by their CRCs, and passes the good
 * ones on. Feed appends to a window that Process works through in two states: searching, it slides
 * byte by byte until a run of FIBs checks out; locked, it steps FIB by FIB. skipFrom_ marks where
 * unaccounted bytes begin. Finish comes after the last Feed and settles what remains.
 */
#include "fic_aligner.h"

#include "crc16.h"
#include "eti_frame.h"

bool FibCrcGood(const uint8_t *fib) {
    return Crc16Follows(fib, kFibSize - 2);
}

void FicAligner::Feed(const uint8_t *bytes, size_t count, FramerOutput *out) {
    window_.Append(bytes, count);
    Process(out, false);
}

void FicAligner::Finish(FramerOutput *out) {
    Process(out, true);
    // With the held FIBs gone, a locked window has fewer than 32 bytes left, because Process
    // returns only when the next FIB is incomplete.
    if (locked_) DropHeld(out);
    const uint64_t left = window_.Size();
    if (locked_ && left > 0) {
        out->counts.tailBytes += left;
        out->Note("input: the last " + std::to_string(left) + " bytes (an incomplete FIB) are left out");
    } else if (!locked_ && window_.Offset() + left > skipFrom_) {
        const uint64_t skipped = window_.Offset() + left - skipFrom_;
        out->counts.bytesSkipped += skipped;
        out->Note("input: " + std::to_string(skipped) + " bytes from offset " + std::to_string(skipFrom_) +
                  " to the end hold no FIB phase with good CRCs");
    }
    window_.Consume(left);
    skipFrom_ = window_.Offset();
}

void FicAligner::DropHeld(FramerOutput *out) {
    if (held_ == 0) return;
    out->counts.damagedSkipped += held_;
    out->counts.bytesSkipped += held_ * kFibSize;
    out->Note("input: " + std::to_string(held_) + " FIB" + (held_ == 1 ? "" : "s") + " with a wrong CRC at offset " +
              std::to_string(window_.Offset()) + " skipped");
    window_.Consume(held_ * kFibSize);
    held_ = 0;
}

void FicAligner::Process(FramerOutput *out, bool atEnd) {
    for (;;) {
        const uint8_t *bytes = window_.Data();
        const size_t size = window_.Size();
        if (locked_) {
            if (size < (held_ + 1) * kFibSize) return;
            const uint8_t *fib = bytes + held_ * kFibSize;
            if (FibCrcGood(fib)) {
                DropHeld(out);
                // The data pointer is fetched again: DropHeld may have consumed bytes, which puts
                // the good FIB at the window's front.
                out->TakeFib(window_.Data());
                window_.Consume(kFibSize);
                skipFrom_ = window_.Offset();
                continue;
            }
            // Failed FIBs stay in the window until their fate is known. A good one after them
            // makes them damaged; a full run of failures hands them to the search, which counts
            // them as skipped bytes instead.
            if (++held_ < kFailuresToLoseLock) continue;
            // A run of failures: the phase slipped. Search from here.
            locked_ = false;
            held_ = 0;
            skipFrom_ = window_.Offset();
            continue;
        }
        // At the end a shorter run than kRunToLock is enough when it is all that is left.
        size_t run = kRunToLock;
        if (size < run * kFibSize) {
            if (!atEnd) return;
            // For example, 70 bytes left give 70 / 32 = 2 FIBs; under 32 bytes the run is 0 and
            // Finish accounts for the rest.
            run = size / kFibSize;
            if (run == 0) return;
        }
        bool good = true;
        for (size_t i = 0; i < run && good; ++i) good = FibCrcGood(bytes + i * kFibSize);
        if (good) {
            // Nothing is consumed here: the locked branch goes over the same FIBs and delivers
            // them.
            Locked(out);
            continue;
        }
        window_.Consume(1);
    }
}

void FicAligner::Locked(FramerOutput *out) {
    const uint64_t at = window_.Offset();
    // With skipFrom_ at 3200 and the phase found at 3300, 100 bytes were skipped.
    const uint64_t skipped = at - skipFrom_;
    locked_ = true;
    if (skipped > 0) {
        out->counts.bytesSkipped += skipped;
        if (!everLocked_) {
            out->Note("input: " + std::to_string(skipped) + " stray bytes before the first FIB (offset " +
                      std::to_string(at) + ") skipped");
        } else {
            ++out->counts.resyncs;
            out->Note("input: FIB phase lost at offset " + std::to_string(skipFrom_) + ", found again at offset " +
                      std::to_string(at) + " after " + std::to_string(skipped) + " bytes");
        }
    }
    everLocked_ = true;
    skipFrom_ = at;
}
