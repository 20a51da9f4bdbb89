// A byte input read as it arrives, as a live source of FIBs: standard
// input, or a file or FIFO named by its path. A reader thread of its own
// opens and reads the input (so a FIFO without a writer, or a stalled pipe,
// never holds up the caller or Stop), frames it and queues the FIBs in the
// bounded FIB queue; the delivery thread takes them from there. What is
// held at any time is bounded whatever the input's size: the read buffer,
// the framer's window and the queue.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source.h"
#include "transport/live_source.h"

class InputMonitor;

// What the reader thread reads from.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Prepares reading; a FIFO's open waits here for a writer. False when
    // the input cannot be opened.
    virtual bool Open() = 0;
    // Reads what is there, up to count bytes: the bytes read, 0 at the end
    // of the input or on an error (*failed then set).
    virtual size_t Read(uint8_t *buffer, size_t count, bool *failed) = 0;
    // Back to the first byte, for playing in a loop; false when the input
    // cannot go back (standard input, a FIFO).
    virtual bool Rewind() { return false; }
    // Called from another thread when the stream is let go: an Open still
    // waiting for a FIFO's writer returns (a read that waits cannot be
    // woken; the reader ends when its writer goes).
    virtual void Unblock() {}
    // The reader is done with the input: what it holds is let go.
    virtual void Close() {}
};

// Standard input, binary. One reader of it at a time: a reader left behind
// by an earlier open finishes its read before the next one starts.
std::unique_ptr<ByteInput> StandardInput();
// The file or FIFO at path, opened when the reader starts.
std::unique_ptr<ByteInput> FileInput(const std::string &path);

class ByteStream final : public LiveFibSource {
public:
    // The framing of the input is reported to monitor as it goes.
    ByteStream(std::unique_ptr<ByteInput> input, std::shared_ptr<InputMonitor> monitor);
    // Lets the reader go: it ends after the read under way, or at once
    // when it still waits for a FIFO's writer.
    ~ByteStream() override;
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;

    // Starts the reader once; later calls do nothing. False when no thread
    // could be made.
    bool StartReader();
    bool Begin() override { return StartReader(); }
    // From now on the end of an input that can go back starts it again
    // from its first byte (the framing goes on counting).
    void SetLoop(bool loop);

    // How the wait for the first FIBs came out.
    enum class First {
        kFibs,      // FIBs are queued
        kNoFibs,    // the input ended (or was refused) before any FIB
        kTimedOut,  // the deadline passed first (a FIFO without a writer, a writer that never writes)
    };
    First WaitForFirst(std::chrono::steady_clock::time_point deadline);
    // Once ended without FIBs, why: kInputErrorOpen, kInputErrorEmpty,
    // kInputErrorTruncated or kInputErrorFormat.
    int EndStatus() const;

    // The most bytes the read buffer and the framer held at once so far.
    size_t PeakBytesHeld() const;

    struct Shared;

private:
    LiveSourceState &Live() const override;

    std::shared_ptr<Shared> shared_;
    bool readerStarted_ = false;
};
