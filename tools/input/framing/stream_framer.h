// What the framers that search a byte stream for their units (ETI frames,
// EDI AF packets, FIBs) share: the window of the bytes not yet framed, the
// lock (a unit is expected at the window's start), where the bytes being
// skipped began, the end of a search (the bytes it passed over), and the
// end of the input, where what is left is the tail (an incomplete last
// unit) while locked, or skipped bytes while searching.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framing/byte_framer.h"
#include "framing/input_report.h"

class StreamFramer : public ByteFramer {
public:
    void Feed(const uint8_t *bytes, size_t count, FramerOutput *out) final;
    // Frames what it can, then counts what is left as the tail or as skipped.
    void Finish(FramerOutput *out) final;
    size_t BytesHeld() const final { return window_.Held(); }

protected:
    // locked: whether the first unit is expected at the first byte. unit
    // names it in the lines ("ETI frame"); searchedFor, when given, names
    // what bytes skipped to the end lack (else the unit); leading, what
    // bytes before the first unit are ("N bytes before the first ETI frame").
    StreamFramer(bool locked, const char *unit, const char *searchedFor = nullptr, const char *leading = "bytes")
        : locked_(locked), unit_(unit), searchedFor_(searchedFor != nullptr ? searchedFor : unit), leading_(leading) {}

    // Frames the units the window holds, as far as its bytes go; atEnd:
    // nothing more comes.
    virtual void Process(FramerOutput *out, bool atEnd) = 0;

    // A unit starts at the window's start, where a search ends: locked
    // again, the bytes since skipFrom_ counted as skipped. Those before the
    // first unit ever found are said here ("N bytes before the first ETI
    // frame ... skipped"); answers how many were skipped after an earlier
    // unit (0 when none, or when they came before the first), for the
    // framer to say what they were.
    uint64_t Relock(FramerOutput *out);

    ByteWindow window_;
    bool locked_;             // a unit is expected at the window's start
    bool everLocked_ = false; // a unit was found before
    uint64_t skipFrom_ = 0;   // where the bytes being skipped began

private:
    const char *unit_;
    const char *searchedFor_;
    const char *leading_;
};
