// What the framers that search a byte stream for their units (ETI frames,
// EDI AF packets, FIBs) share: the window of the bytes not yet framed, the
// lock (a unit is expected at the window's start), where the bytes being
// skipped began, and the end of the input, where what is left is the tail
// (an incomplete last unit) while locked, or skipped bytes while searching.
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
    // startOffset: where the first byte fed sits in the whole input; locked:
    // whether the first unit is expected at once. The end's lines name what
    // is left: "the last N bytes (incompleteUnit) are left out", "N bytes
    // from offset S to the end hold no searchedFor".
    StreamFramer(uint64_t startOffset, bool locked, const char *incompleteUnit, const char *searchedFor)
        : window_(startOffset), locked_(locked), skipFrom_(startOffset), incompleteUnit_(incompleteUnit),
          searchedFor_(searchedFor) {}

    // Frames the units the window holds, as far as its bytes go; atEnd:
    // nothing more comes.
    virtual void Process(FramerOutput *out, bool atEnd) = 0;

    ByteWindow window_;
    bool locked_;       // a unit is expected at the window's start
    uint64_t skipFrom_; // where the bytes being skipped began

private:
    const char *incompleteUnit_;
    const char *searchedFor_;
};
