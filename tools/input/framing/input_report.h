// What the framers of a recording or stream hand on: the FIBs they found,
// the transmission mode of the frames they came in, and an account of
// what was skipped (counts and one line per skip).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct InputCounts {
    uint64_t framesUsed = 0;     // ETI frames or EDI packets whose FIC was taken; FIBs of a FIC stream
    uint64_t fibsUsed = 0;       // FIBs handed on
    uint64_t damagedSkipped = 0; // frames, packets or FIBs found damaged and left out
    uint64_t bytesSkipped = 0;   // bytes outside everything used (damaged units included), the tail excluded
    uint64_t resyncs = 0;        // times the lock was lost and found again
    uint64_t tailBytes = 0;      // an incomplete last frame, packet or FIB, left out
    uint64_t bytesRead = 0;      // bytes of the input read so far, whatever became of them
    // What the link lost and repaired (EDI over UDP, a capture of it; TCP
    // and files count bad AF packets only).
    uint64_t afBadCrc = 0;         // AF packets whose CRC was wrong
    uint64_t pftFragments = 0;     // PF fragments received
    uint64_t pftFragmentsLost = 0; // PF fragments of the packets handed on or given up that never came
    uint64_t pftFragmentsDropped = 0; // PF fragments dropped: damaged headers, fields not matching, strays
    uint64_t packetsRebuilt = 0;   // AF packets rebuilt by Reed-Solomon from incomplete fragments
    uint64_t packetsLost = 0;      // AF packets whose fragments could not make them
};

// A change of the frames' size on the way (a change of transmission mode).
struct FrameSizeChange {
    uint64_t fromFib;       // index of the first FIB in the new size
    int transmissionMode;   // 1-4
    uint32_t fibsPerFrame;  // 3, or 4 in mode III
};

// The skip log keeps its first lines; later ones are only counted, so a
// stream of noise cannot fill memory.
class InputLog {
public:
    static constexpr size_t kMaxLines = 1000;

    void Add(const std::string &line);
    // Moves the lines gathered so far (each ending in '\n') to *out.
    void TakeInto(std::string *out);
    uint64_t Dropped() const { return dropped_; }

private:
    std::string text_;
    size_t lines_ = 0;
    uint64_t dropped_ = 0;
};

struct FramerOutput {
    std::vector<uint8_t> fibs;  // 32-byte FIBs, appended
    int transmissionMode = 0;   // of the last frame taken; 0 for a FIC stream
    uint32_t fibsPerFrame = 0;  // of the last frame taken; 3 for a FIC stream
    std::vector<FrameSizeChange> changes;
    InputCounts counts;
    InputLog log;

    // Appends one frame's FIBs, noting a change of the frame size.
    void TakeFrame(const uint8_t *fic, uint32_t fibs, int mode, uint64_t offset);
    // Appends one FIB of a FIC stream.
    void TakeFib(const uint8_t *fib);
    void Note(const std::string &line) { log.Add(line); }
};

// Bytes waiting to be framed, with their offset in the whole input.
class ByteWindow {
public:
    explicit ByteWindow(uint64_t offset = 0) : offset_(offset) {}
    void Append(const uint8_t *bytes, size_t count);
    const uint8_t *Data() const { return bytes_.data() + head_; }
    size_t Size() const { return bytes_.size() - head_; }
    void Consume(size_t count);
    uint64_t Offset() const { return offset_; } // of Data()[0] in the input
    size_t Held() const { return bytes_.capacity(); } // memory the window holds

private:
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;
    uint64_t offset_ = 0;
};

std::string ModeName(int mode); // "I" ... "IV"
