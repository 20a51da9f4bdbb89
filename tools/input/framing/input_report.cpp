/*
 * Gathers what the framers find: FIBs go into one growing vector, with an entry in the change list
 * wherever the frame size shifts, and skip messages go into a capped log. The window holds input
 * bytes until they are framed. Append adds at its back, while Consume moves its front and the
 * running input offset together.
 */
#include "framing/input_report.h"

#include "framing/eti_frame.h"

void InputLog::Add(const std::string &line) {
    if (lines_ >= kMaxLines) {
        ++dropped_;
        return;
    }
    text_ += line;
    text_ += '\n';
    ++lines_;
}

void InputLog::TakeInto(std::string *out) {
    *out += text_;
    // lines_ is not reset here, so kMaxLines caps the log over its whole life, not per batch
    // taken.
    text_.clear();
}

void FramerOutput::TakeFrame(const uint8_t *fic, uint32_t count, int mode, uint64_t offset) {
    if (mode != transmissionMode || count != fibsPerFrame) {
        if (transmissionMode != 0)
            Note("input: the transmission mode changes from " + ModeName(transmissionMode) + " to " +
                 ModeName(mode) + " at offset " + std::to_string(offset));
        // Pushed before fibsUsed grows, so fromFib is this frame's first FIB: 30 after ten 3-FIB
        // frames.
        changes.push_back({counts.fibsUsed, mode, count});
        transmissionMode = mode;
        fibsPerFrame = count;
    }
    fibs.insert(fibs.end(), fic, fic + count * kFibSize);
    ++counts.framesUsed;
    counts.fibsUsed += count;
}

void FramerOutput::TakeFib(const uint8_t *fib) {
    fibs.insert(fibs.end(), fib, fib + kFibSize);
    ++counts.framesUsed;
    ++counts.fibsUsed;
}

void ByteWindow::Append(const uint8_t *bytes, size_t count) {
    // Bytes already framed are dropped before the window grows.
    if (head_ > 0 && (head_ >= bytes_.size() / 2 || bytes_.size() + count > bytes_.capacity())) {
        // Moves the unread bytes to the front, so pointers from an earlier Data() no longer hold.
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void ByteWindow::Consume(size_t count) {
    head_ += count;
    offset_ += count;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
}

std::string ModeName(int mode) {
    static const char *const kNames[] = {"?", "I", "II", "III", "IV"};
    return kNames[mode >= 1 && mode <= 4 ? mode : 0];
}
