// The bounded queue between the reader of a live input and the delivery:
// deliveries of a frame or of a given size, the end of the input, stop,
// the bound, and letting the reader go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "transport/fib_queue.h"

namespace {

using Bytes = std::vector<uint8_t>;

// n FIBs, each filled with its index.
Bytes Fibs(size_t n, size_t first = 0) {
    Bytes bytes;
    for (size_t i = 0; i < n; ++i) bytes.insert(bytes.end(), 32, static_cast<uint8_t>(first + i));
    return bytes;
}

TEST(FibQueue, DeliversFramesInOrderThenWhatIsLeftAtTheEnd) {
    FibQueue queue;
    const std::atomic<bool> running{false};
    EXPECT_FALSE(queue.WaitForFirst(std::chrono::steady_clock::now()));
    queue.Push(Fibs(7), 3);
    EXPECT_TRUE(queue.WaitForFirst(std::chrono::steady_clock::now()));
    EXPECT_EQ(queue.FibsPerFrame(), 3u);
    Bytes out;
    ASSERT_EQ(queue.Take(0, &out, running), 3u); // a frame
    EXPECT_EQ(out, Fibs(3));
    ASSERT_EQ(queue.Take(2, &out, running), 2u); // a delivery of a given size
    EXPECT_EQ(out, Fibs(2, 3));
    queue.End();
    ASSERT_EQ(queue.Take(0, &out, running), 2u) << "at the end, what is left";
    EXPECT_EQ(out, Fibs(2, 5));
    EXPECT_EQ(queue.Take(0, &out, running), 0u);
}

TEST(FibQueue, StopAndTheBoundNeverLeaveATakeOrAReaderWaiting) {
    FibQueue queue;
    Bytes out;
    const std::atomic<bool> stopped{true}, running{false};
    EXPECT_EQ(queue.Take(0, &out, stopped), 0u) << "stop raised, nothing queued";
    queue.Push(Fibs(FibQueue::kMaxFibs), 3);
    // A delivery larger than the bound takes what the bound allows.
    EXPECT_EQ(queue.Take(FibQueue::kMaxFibs + 100, &out, running), FibQueue::kMaxFibs);
    EXPECT_TRUE(queue.WaitForRoom()) << "room again once taken";
    queue.Abandon();
    EXPECT_FALSE(queue.WaitForRoom()) << "a reader let go ends";
}

} // namespace
