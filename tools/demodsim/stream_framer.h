// Cuts a byte stream that arrives in pieces into FIBs: recognises ETI-NI or
// a FIC stream from the first bytes, then extracts whole FIBs unit by unit
// (an ETI frame, or one FIB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class StreamFramer {
public:
    StreamFramer();

    // How many more bytes complete the current unit (never 0). Reading no
    // more than this keeps the input positioned on unit boundaries.
    size_t BytesToUnitEnd() const { return unit_.size() - filled_; }
    bool AtUnitBoundary() const { return filled_ == 0; }

    // Consumes all count bytes and appends the FIBs of every unit completed.
    // False once the stream has turned out invalid (an ETI frame without
    // sync word or FIC, or a change of transmission mode); nothing more is
    // accepted after that.
    bool Feed(const uint8_t *bytes, size_t count, std::vector<uint8_t> *fibs);

    int Format() const { return format_; }
    int TransmissionMode() const { return transmissionMode_; }
    uint32_t FibsPerFrame() const { return fibsPerFrame_; } // 0 until known

private:
    bool CompleteUnit(std::vector<uint8_t> *fibs);

    std::vector<uint8_t> unit_;
    size_t filled_ = 0;
    bool failed_ = false;
    int format_ = 0;
    int transmissionMode_ = 0;
    uint32_t fibsPerFrame_ = 0;
};
