// The source interface as the player uses it: a recording in memory hands
// out frames that never span a change of the frame size or its end, loops
// when asked, numbers its FIBs across loops; a live source's queue tells
// the end of the input apart from stop, and keeps to the limit of a
// metered delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "input_codes.h"
#include "transport/fib_queue.h"
#include "transport/recording_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fibs(size_t n, size_t first = 0) {
    Bytes bytes;
    for (size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), 32, static_cast<uint8_t>(first + i));
    return bytes;
}

// 7 FIBs: two frames of mode I (3 FIBs), then one of mode III (4 FIBs)
// cut to 1 FIB by the end.
std::shared_ptr<const Recording> ModeChangingRecording() {
    auto recording = std::make_shared<Recording>();
    recording->format = kInputFormatEti;
    recording->transmissionMode = 1;
    recording->fibsPerFrame = 3;
    recording->fibs = Fibs(7);
    recording->changes = {{0, 1, 3}, {6, 3, 4}};
    recording->framing.counts.framesUsed = 3;
    return recording;
}

struct Pulled {
    uint32_t fibs;
    uint32_t fibsPerFrame;
    uint64_t firstFib;
    int mode;
};

TEST(RecordingSource, FramesKeepToTheFrameSizeAndTheEndThenLoopOnNumbering) {
    const std::atomic<bool> stop{false};
    struct Case {
        const char *what;
        bool loop;
        uint32_t perDelivery;
        uint64_t limit;
        std::vector<Pulled> expected; // then kEnded unless looping
    };
    const Case cases[] = {
        {"frames", false, 0, 0, {{3, 3, 0, 1}, {3, 3, 3, 1}, {1, 4, 6, 3}}},
        {"deliveries of 4 across the change", false, 4, 0, {{4, 3, 0, 1}, {3, 3, 4, 1}}},
        {"frames under a limit of 2", false, 0, 2, {{2, 3, 0, 1}, {2, 3, 2, 1}, {2, 3, 4, 1}, {1, 4, 6, 3}}},
        {"looping frames", true, 0, 0, {{3, 3, 0, 1}, {3, 3, 3, 1}, {1, 4, 6, 3}, {3, 3, 7, 1}, {3, 3, 10, 1}}},
    };
    for (const Case &c : cases) {
        RecordingSource source(ModeChangingRecording(), c.loop);
        EXPECT_EQ(source.Format(), kInputFormatEti) << c.what;
        Bytes buffer;
        size_t fib = 0;
        for (const Pulled &want : c.expected) {
            FibSource::Batch batch;
            ASSERT_EQ(source.Next(c.perDelivery, c.limit, &buffer, &batch, stop), FibSource::Pull::kFibs) << c.what;
            EXPECT_EQ(batch.fibs, want.fibs) << c.what << " at FIB " << want.firstFib;
            EXPECT_EQ(batch.fibsPerFrame, want.fibsPerFrame) << c.what << " at FIB " << want.firstFib;
            EXPECT_EQ(batch.first.fib, want.firstFib) << c.what;
            EXPECT_EQ(source.TransmissionMode(), want.mode) << c.what << " at FIB " << want.firstFib;
            EXPECT_EQ(Bytes(batch.data, batch.data + batch.fibs * 32), Fibs(batch.fibs, fib % 7)) << c.what;
            fib += batch.fibs;
        }
        FibSource::Batch batch;
        if (!c.loop) {
            EXPECT_EQ(source.Next(c.perDelivery, c.limit, &buffer, &batch, stop), FibSource::Pull::kEnded) << c.what;
        }
        const SourceCounters counters = source.Counters();
        EXPECT_EQ(counters.input.framesUsed, 3u) << c.what;
        EXPECT_TRUE(counters.ended) << c.what;
    }
}

TEST(FibQueueSource, TellsTheEndApartFromStopAndKeepsToTheLimit) {
    std::atomic<bool> stop{false};
    Bytes buffer;
    FibSource::Batch batch;
    {
        FibQueue queue;
        stop = true;
        EXPECT_EQ(queue.Next(0, 0, &buffer, &batch, stop), FibSource::Pull::kNothingYet) << "stopped, nothing queued";
        stop = false;
        queue.End();
        EXPECT_EQ(queue.Next(0, 0, &buffer, &batch, stop), FibSource::Pull::kEnded) << "ended, nothing queued";
    }
    FibQueue queue;
    queue.Push(Fibs(10), 4);
    ASSERT_EQ(queue.Next(0, 0, &buffer, &batch, stop), FibSource::Pull::kFibs);
    EXPECT_EQ(batch.fibs, 4u) << "a frame of mode III";
    EXPECT_EQ(batch.fibsPerFrame, 4u);
    EXPECT_EQ(batch.first.fib, 0u);
    ASSERT_EQ(queue.Next(8, 2, &buffer, &batch, stop), FibSource::Pull::kFibs);
    EXPECT_EQ(batch.fibs, 2u) << "a delivery cut to what the meter allows";
    EXPECT_EQ(batch.first.fib, 4u);
    EXPECT_EQ(Bytes(batch.data, batch.data + 64), Fibs(2, 4));
    queue.End();
    ASSERT_EQ(queue.Next(0, 0, &buffer, &batch, stop), FibSource::Pull::kFibs);
    EXPECT_EQ(batch.fibs, 4u);
    EXPECT_EQ(batch.first.fib, 6u);
    EXPECT_EQ(queue.Next(0, 0, &buffer, &batch, stop), FibSource::Pull::kEnded);
}

// FIBs pushed in one piece across a change of the frame size (mode I, then
// mode III): deliveries of one frame keep to the sizes, whenever taken.
TEST(FibQueueSource, FramesOfALiveSourceNeverSpanAChangeOfTheirSize) {
    const std::atomic<bool> stop{false};
    FibQueue queue;
    // 7 FIBs already framed (7 to 13 of the stream): one of mode I, then mode III.
    queue.Push(Fibs(7), {{5, 1, 3}, {8, 3, 4}}, 7, 4);
    queue.End();
    Bytes buffer;
    FibSource::Batch batch;
    std::vector<uint32_t> sizes, frames;
    while (queue.Next(0, 0, &buffer, &batch, stop) == FibSource::Pull::kFibs) {
        sizes.push_back(batch.fibs);
        frames.push_back(batch.fibsPerFrame);
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1, 4, 2})) << "the rest of a mode I frame, a frame, what is left";
    EXPECT_EQ(frames, (std::vector<uint32_t>{3, 4, 4}));
}

} // namespace
