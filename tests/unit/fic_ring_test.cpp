// The FIC ring on one thread: read results, pointer wrap, overrun and
// reset, with the content of every read checked against the bytes written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "acquisition/fic_ring.h"
#include "database/db_alloc.h"
#include "decoder/fib.h"
#include "support/trace_capture.h"

namespace {

constexpr uint32_t kCap = kFICRingCapacity;

// Byte k of the written stream; 251 is prime, so a slip by any whole
// number of storage lengths or FIBs shows in the content.
uint8_t StreamByte(uint64_t k) { return static_cast<uint8_t>(k % 251); }

class FicRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateFICRingBuffer());
        ASSERT_TRUE(ResetFICRingBuffer());
        trace.Clear();
    }
    void TearDown() override { EXPECT_TRUE(DestroyRingBuffer()); }

    // Moves both pointers to offset: an empty ring whose next byte lands there.
    void StartAt(uint32_t offset) {
        FICRing->ReadPtr = FICRing->WritePtr = FICRing->Begin + offset;
    }
    uint32_t ReadOffset() const { return static_cast<uint32_t>(FICRing->ReadPtr - FICRing->Begin); }
    uint32_t WriteOffset() const { return static_cast<uint32_t>(FICRing->WritePtr - FICRing->Begin); }

    // Writes the next count bytes of the stream and keeps the expected
    // contents: what was written, less the oldest bytes the ring gave up.
    int Write(uint32_t count) {
        std::vector<uint8_t> bytes(count);
        for (auto &b : bytes) {
            b = StreamByte(next);
            expected.push_back(StreamByte(next++));
        }
        const int result = WriteFICRingBuffer(bytes.data(), count);
        while (expected.size() > FICRingBuffered()) expected.pop_front();
        return result;
    }

    // Reads one FIB; on success it must be the oldest 32 expected bytes.
    uint8_t Read() {
        uint8_t fib[kFIBSize];
        const uint8_t code = ReadFICRingBuffer(fib);
        if (code == kRingReadFIB) {
            EXPECT_GE(expected.size(), kFIBSize);
            for (uint32_t i = 0; i < kFIBSize && !expected.empty(); ++i) {
                EXPECT_EQ(fib[i], expected.front()) << "byte " << i << " of the FIB";
                expected.pop_front();
            }
        }
        return code;
    }

    TraceCapture trace;
    std::deque<uint8_t> expected;
    uint64_t next = 0;
};

// One step of a scenario: write n bytes, or read expecting code n.
struct Step {
    char op; // 'W' or 'R'
    uint32_t n;
};

struct RingCase {
    const char *name;
    uint32_t start; // offset at which the empty ring starts
    std::vector<Step> steps;
    uint32_t buffered; // afterwards
    uint32_t readOffset;
    uint32_t writeOffset;
};

void PrintTo(const RingCase &c, std::ostream *os) { *os << c.name; }

class FicRingCaseTest : public FicRingTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(FicRingCaseTest, StepsThenDrain) {
    const RingCase &c = GetParam();
    StartAt(c.start);
    for (size_t s = 0; s < c.steps.size(); ++s) {
        const Step &step = c.steps[s];
        if (step.op == 'W')
            ASSERT_EQ(Write(step.n), 1) << "step " << s;
        else
            ASSERT_EQ(Read(), step.n) << "step " << s;
    }
    EXPECT_EQ(FICRingBuffered(), c.buffered);
    EXPECT_EQ(ReadOffset(), c.readOffset);
    EXPECT_EQ(WriteOffset(), c.writeOffset);

    // Whatever is left comes out whole and in order; a tail of less than a
    // FIB stays and reports itself.
    uint8_t code;
    while ((code = Read()) == kRingReadFIB) {
    }
    EXPECT_EQ(code, c.buffered % kFIBSize ? kRingReadPartial : kRingReadEmpty);
    EXPECT_EQ(expected.size(), c.buffered % kFIBSize);
}

INSTANTIATE_TEST_SUITE_P(
    Ring, FicRingCaseTest,
    ::testing::Values(
        RingCase{"ExactlyOneFibThenEmpty", 0, {{'W', 32}, {'R', 1}, {'R', 2}}, 0, 32, 32},
        RingCase{"ShortOfAFibUntilOneMoreByte", 0,
                 {{'W', 31}, {'R', 4}, {'R', 4}, {'W', 1}, {'R', 1}}, 0, 32, 32},
        RingCase{"WriteEndingOnLastByteWrapsWritePtr", kCap - 64, {{'W', 64}}, 64, kCap - 64, 0},
        RingCase{"ReadEndingOnLastByteWrapsReadPtr", kCap - 64,
                 {{'W', 64}, {'R', 1}, {'R', 1}, {'R', 2}}, 0, 0, 0},
        RingCase{"FibWrappingAtEndOfStorage", kCap - 12, {{'W', 32}, {'R', 1}}, 0, 20, 20},
        RingCase{"WrappedWriteIntoRoomIsNoOverrun", kCap - 64, {{'W', 96}}, 96, kCap - 64, 32},
        RingCase{"FullStorageWriteIntoEmptyRing", 0, {{'W', kCap}}, kCap - kFIBSize, 32, 0},
        RingCase{"FullStorageWriteOffBoundary", 100, {{'W', kCap}}, kCap - 28, 128, 100},
        // ReadPtr ahead of old, write not wrapped, ending on ReadPtr itself.
        RingCase{"OverrunReachingReadPtrExactly", 16384, {{'W', kCap - 32}, {'W', 32}},
                 kCap - 32, 16416, 16384},
        // ReadPtr at or before new in a wrapped write.
        RingCase{"WrappedOverrunPastReadPtr", 0, {{'W', kCap - 32}, {'R', 1}, {'W', 64}},
                 kCap - 32, 64, 32},
        // ReadPtr after old in a wrapped write.
        RingCase{"WrappedOverrunReadPtrAfterOld", kCap - 64, {{'W', kCap - 32}, {'W', 128}},
                 kCap - 32, 64, 32},
        // The resume point lies past the last boundary and goes to Begin.
        RingCase{"OverrunResumePointWrapsToBegin", kCap - 64, {{'W', kCap - 32}, {'W', 64}},
                 kCap - 32, 0, kCap - 32},
        // A delivery off the FIB grid resumes at the next boundary.
        RingCase{"OverrunByPartialDelivery", 0, {{'W', kCap - 32}, {'W', 40}}, kCap - 24, 32,
                 8}),
    [](const ::testing::TestParamInfo<RingCase> &p) { return std::string(p.param.name); });

TEST_F(FicRingTest, OversizeWriteIsRefusedAndChangesNothing) {
    ASSERT_EQ(Write(100), 1);
    ASSERT_EQ(Read(), kRingReadFIB);
    const std::vector<uint8_t> storage(FICRing->Begin, FICRing->Begin + kCap);
    const uint32_t read = ReadOffset(), write = WriteOffset();

    std::vector<uint8_t> big(kCap + 1, 0xA5);
    EXPECT_EQ(WriteFICRingBuffer(big.data(), kCap + 1), 0);
    EXPECT_EQ(ReadOffset(), read);
    EXPECT_EQ(WriteOffset(), write);
    EXPECT_TRUE(std::memcmp(storage.data(), FICRing->Begin, kCap) == 0);
}

TEST_F(FicRingTest, ResetEmptiesZeroesAndTraces) {
    ASSERT_EQ(Write(kCap - 5), 1);
    ASSERT_EQ(Read(), kRingReadFIB);
    std::memset(FICRing->Begin, 0x5A, kCap);

    EXPECT_TRUE(ResetFICRingBuffer());
    EXPECT_EQ(trace.Text(), " ***** ResetFICRingBuffer ***** \n");
    EXPECT_EQ(FICRing->ReadPtr, FICRing->Begin);
    EXPECT_EQ(FICRing->WritePtr, FICRing->Begin);
    EXPECT_EQ(FICRingBuffered(), 0u);
    const std::vector<uint8_t> zeros(kCap, 0);
    EXPECT_TRUE(std::memcmp(zeros.data(), FICRing->Begin, kCap) == 0);
    uint8_t fib[kFIBSize];
    EXPECT_EQ(ReadFICRingBuffer(fib), kRingReadEmpty);
}

TEST_F(FicRingTest, ControlBlockAfterCreation) {
    EXPECT_EQ(FICRing->Capacity, kCap);
    EXPECT_EQ(FICRing->LastByte, FICRing->Begin + kCap - 1);
}

// Whole good FIBs, delivered three at a time like the driver does, with the
// reader falling behind: after the overrun every read is still a whole FIB
// with a good CRC, and what is kept is the newest FIBs.
TEST_F(FicRingTest, OverrunOfWholeFibsKeepsReadsOnFibBoundaries) {
    uint32_t sequence = 0;
    auto deliver = [&](uint32_t fibs) {
        std::vector<uint8_t> block(fibs * kFIBSize);
        for (uint32_t f = 0; f < fibs; ++f, ++sequence) {
            uint8_t *fib = block.data() + f * kFIBSize;
            for (uint32_t i = 0; i < 30; ++i) fib[i] = static_cast<uint8_t>(sequence >> (8 * (i % 4)));
            FIBStoreCrc(fib);
        }
        ASSERT_EQ(WriteFICRingBuffer(block.data(), static_cast<uint32_t>(block.size())), 1);
    };
    auto readSequence = [](uint32_t *seq) {
        uint8_t fib[kFIBSize];
        const uint8_t code = ReadFICRingBuffer(fib);
        if (code != kRingReadFIB) return code;
        uint32_t history = 0;
        EXPECT_EQ(CheckFIBCrc(fib, &history), 0) << "read straddles two FIBs";
        *seq = fib[0] | fib[1] << 8 | fib[2] << 16 | static_cast<uint32_t>(fib[3]) << 24;
        return code;
    };

    for (int i = 0; i < 500; ++i) deliver(3); // 1500 FIBs: laps the storage
    uint32_t seq = 0;
    ASSERT_EQ(readSequence(&seq), kRingReadFIB);
    EXPECT_EQ(seq, 1500u - 1023u) << "the ring keeps the newest 1023 FIBs";
    for (int i = 0; i < 400; ++i) deliver(3); // overruns again from a later read position
    deliver(1024);                            // one storage-sized delivery on top

    uint32_t last = 0, count = 0;
    while (readSequence(&seq) == kRingReadFIB) {
        if (count) {
            EXPECT_EQ(seq, last + 1);
        }
        last = seq;
        ++count;
    }
    EXPECT_EQ(count, 1023u);
    EXPECT_EQ(last, sequence - 1);
}

TEST_F(FicRingTest, ZeroByteWriteWithoutBytesChangesNothing) {
    ASSERT_EQ(Write(40), 1);
    ASSERT_EQ(Read(), kRingReadFIB);
    const std::vector<uint8_t> storage(FICRing->Begin, FICRing->Begin + kCap);
    const uint32_t read = ReadOffset(), write = WriteOffset();
    EXPECT_EQ(WriteFICRingBuffer(nullptr, 0), 1);
    EXPECT_EQ(ReadOffset(), read);
    EXPECT_EQ(WriteOffset(), write);
    EXPECT_TRUE(std::memcmp(storage.data(), FICRing->Begin, kCap) == 0);
    EXPECT_EQ(Read(), kRingReadPartial) << "the 8 bytes left are still there";
}

TEST_F(FicRingTest, CreateWhileARingExistsKeepsIt) {
    ASSERT_EQ(Write(100), 1);
    FICRingControl *ring = FICRing;
    const long live = DbLiveAllocations();
    EXPECT_TRUE(CreateFICRingBuffer());
    EXPECT_EQ(FICRing, ring);
    EXPECT_EQ(DbLiveAllocations(), live) << "nothing allocated, nothing leaked";
    EXPECT_EQ(FICRingBuffered(), 100u);
}

TEST(FicRingMissingTest, EveryOperationReportsTheMissingRing) {
    DestroyRingBuffer(); // whatever an earlier test may have left
    ASSERT_EQ(FICRing, nullptr);
    TraceCapture trace;
    uint8_t bytes[kFIBSize] = {};
    EXPECT_EQ(WriteFICRingBuffer(bytes, sizeof bytes), 0);
    EXPECT_EQ(WriteFICRingBuffer(nullptr, 0), 0);
    EXPECT_EQ(ReadFICRingBuffer(bytes), kRingReadNoRing);
    EXPECT_FALSE(ResetFICRingBuffer());
    EXPECT_EQ(FICRingBuffered(), 0u);
    EXPECT_TRUE(DestroyRingBuffer());
    EXPECT_EQ(FICRing, nullptr);
    EXPECT_EQ(trace.Text(), "") << "a reset without a ring traces nothing";
}

TEST(FicRingLifecycleTest, DestroyReleasesAndClearsTheReference) {
    const long live = DbLiveAllocations();
    ASSERT_TRUE(CreateFICRingBuffer());
    ASSERT_NE(FICRing, nullptr);
    EXPECT_EQ(DbLiveAllocations() - live, 2) << "the control block and the storage";
    EXPECT_TRUE(DestroyRingBuffer());
    EXPECT_EQ(FICRing, nullptr);
    EXPECT_EQ(DbLiveAllocations(), live);
    EXPECT_TRUE(DestroyRingBuffer());
}

// Either block missing: no ring, and nothing left allocated.
TEST(FicRingLifecycleTest, CreationWithoutHeapLeavesNoRing) {
    DestroyRingBuffer();
    const long live = DbLiveAllocations();
    for (unsigned failing : {1u, 2u}) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        DbFailAllocation(failing);
        EXPECT_FALSE(CreateFICRingBuffer());
        DbFailAllocation(0);
        EXPECT_EQ(FICRing, nullptr);
        EXPECT_EQ(DbLiveAllocations(), live);
    }
}

} // namespace
