// The FIC ring with a writer thread and a reader thread, as the driver's
// delivery thread and the parse worker use it. Meant to run under the
// thread sanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "acquisition/fic_ring.h"
#include "decoder/fib.h"
#include "support/trace_capture.h"

namespace {

uint8_t StreamByte(uint64_t k) { return static_cast<uint8_t>((k * 131) ^ (k >> 8)); }

// A FIB that carries its sequence number and a good CRC.
void MakeFib(uint32_t seq, uint8_t *fib) {
    fib[0] = static_cast<uint8_t>(seq >> 24);
    fib[1] = static_cast<uint8_t>(seq >> 16);
    fib[2] = static_cast<uint8_t>(seq >> 8);
    fib[3] = static_cast<uint8_t>(seq);
    for (uint32_t j = 4; j < 30; ++j) fib[j] = static_cast<uint8_t>(seq * 31 + j);
    FIBStoreCrc(fib);
}

// True when fib is whole: good CRC and the body its sequence number implies.
bool WholeFib(const uint8_t *fib, uint32_t *seq) {
    uint32_t history = 0;
    if (CheckFIBCrc(fib, &history) != 0) return false;
    *seq = static_cast<uint32_t>(fib[0]) << 24 | fib[1] << 16 | fib[2] << 8 | fib[3];
    uint8_t model[kFIBSize];
    MakeFib(*seq, model);
    for (uint32_t j = 0; j < kFIBSize; ++j)
        if (model[j] != fib[j]) return false;
    return true;
}

class RingConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateFICRingBuffer());
        ASSERT_TRUE(ResetFICRingBuffer());
    }
    void TearDown() override { DestroyRingBuffer(); }
    TraceCapture trace; // keeps the reset line out of the test output
};

// Deliveries of uneven sizes, the writer held back so that it never laps
// the reader: the byte stream comes out whole, once and in order.
TEST_F(RingConcurrencyTest, ReaderThatKeepsUpGetsEveryByteOnceInOrder) {
    constexpr uint64_t kTotal = 4000 * kFIBSize; // about four laps of the storage
    constexpr uint64_t kMaxAhead = 8192;         // well short of the storage size
    static const uint32_t kChunks[] = {1, 7, 32, 96, 250, 31, 500, 3, 1024, 33};
    std::atomic<uint64_t> consumed{0};
    std::atomic<bool> abandon{false};

    std::thread writer([&] {
        std::vector<uint8_t> chunk(1024);
        uint64_t written = 0;
        for (size_t c = 0; written < kTotal && !abandon.load(); ++c) {
            uint32_t n = kChunks[c % (sizeof kChunks / sizeof kChunks[0])];
            if (n > kTotal - written) n = static_cast<uint32_t>(kTotal - written);
            while (written + n - consumed.load() > kMaxAhead && !abandon.load())
                std::this_thread::yield();
            for (uint32_t i = 0; i < n; ++i) chunk[i] = StreamByte(written + i);
            if (WriteFICRingBuffer(chunk.data(), n) != 1) abandon = true;
            written += n;
        }
    });

    uint64_t mismatches = 0, firstMismatch = 0;
    uint8_t fib[kFIBSize];
    while (consumed.load() < kTotal && !abandon.load()) {
        const uint8_t code = ReadFICRingBuffer(fib);
        if (code == kRingReadFIB) {
            const uint64_t base = consumed.load();
            for (uint32_t i = 0; i < kFIBSize; ++i)
                if (fib[i] != StreamByte(base + i) && mismatches++ == 0) firstMismatch = base + i;
            consumed += kFIBSize;
        } else if (code == kRingReadEmpty || code == kRingReadPartial) {
            std::this_thread::yield();
        } else {
            abandon = true;
        }
    }
    abandon = true;
    writer.join();

    EXPECT_EQ(consumed.load(), kTotal);
    EXPECT_EQ(mismatches, 0u) << "first wrong byte at stream offset " << firstMismatch;
    EXPECT_EQ(ReadFICRingBuffer(fib), kRingReadEmpty);
}

// The reader stalls while the writer laps it, then reads on while the
// writer goes on: only the oldest FIBs are lost, and every FIB read, before
// and after the loss, is whole.
TEST_F(RingConcurrencyTest, StalledReaderLosesOnlyOldestWholeFibs) {
    constexpr uint32_t kBeforeStallEnds = 3000; // far more than the ring holds
    constexpr uint32_t kTotalFibs = 5000;
    std::atomic<bool> stallOver{false}, writerDone{false};

    std::thread writer([&] {
        uint8_t block[3 * kFIBSize];
        for (uint32_t seq = 0; seq < kTotalFibs; seq += 3) {
            for (uint32_t f = 0; f < 3; ++f) MakeFib(seq + f, block + f * kFIBSize);
            WriteFICRingBuffer(block, sizeof block);
            if (seq + 3 >= kBeforeStallEnds) stallOver = true;
        }
        writerDone = true;
    });
    while (!stallOver.load()) std::this_thread::yield();

    const uint32_t lastWritten = (kTotalFibs + 2) / 3 * 3 - 1;
    uint32_t broken = 0, outOfOrder = 0, count = 0, first = 0, last = 0;
    uint8_t fib[kFIBSize];
    for (;;) {
        const bool done = writerDone.load(); // before the read: nothing can follow what it finds
        const uint8_t code = ReadFICRingBuffer(fib);
        if (code == kRingReadFIB) {
            uint32_t seq = 0;
            if (!WholeFib(fib, &seq)) {
                ++broken;
                continue;
            }
            if (count == 0) first = seq;
            else if (seq <= last) ++outOfOrder;
            last = seq;
            ++count;
        } else if (done && (code == kRingReadEmpty || code == kRingReadPartial)) {
            EXPECT_EQ(code, kRingReadEmpty) << "a part of a FIB is left over";
            break;
        } else {
            ASSERT_NE(code, kRingReadNoRing);
            std::this_thread::yield();
        }
    }
    writer.join();

    EXPECT_EQ(broken, 0u) << "a read straddled two FIBs";
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_GE(first, kBeforeStallEnds - 1023) << "the ring holds at most 1023 FIBs";
    EXPECT_LT(count, lastWritten + 1) << "the stall lost FIBs";
    EXPECT_EQ(last, lastWritten) << "the newest FIB is never lost";
}

} // namespace
