// The FIG walk and dispatch, seen through the dispatch observer: which FIGs
// reach a decoder, with which extension, flag and view of the FIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoder/fib.h"
#include "support/trace_capture.h"

namespace {

constexpr size_t kFib = 32;

struct Call {
    uint8_t type, extension, arg;
    int offset; // of the view's first byte in the FIB
    uint8_t len;
    bool operator==(const Call &o) const {
        return type == o.type && extension == o.extension && arg == o.arg && offset == o.offset &&
               len == o.len;
    }
};

void PrintTo(const Call &c, std::ostream *os) {
    *os << "FIG " << int(c.type) << "/" << int(c.extension) << " arg 0x" << std::hex << int(c.arg)
        << std::dec << " at byte " << c.offset << " len " << int(c.len);
}

std::vector<Call> calls;
const uint8_t *fibBase = nullptr;

void Record(uint8_t type, uint8_t extension, uint8_t arg, const uint8_t *data, uint8_t len) {
    calls.push_back({type, extension, arg, static_cast<int>(data - fibBase), len});
}

class FigWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        SetFigDispatchObserver(Record);
    }
    void TearDown() override { SetFigDispatchObserver(nullptr); }

    // Walks a FIB held in an exact 32-byte heap block, so that a read past
    // it trips the address sanitizer.
    std::vector<Call> Walk(const std::vector<std::pair<int, uint8_t>> &bytes) {
        std::unique_ptr<uint8_t[]> fib(new uint8_t[kFib]());
        for (const auto &[pos, value] : bytes) fib[pos] = value;
        fibBase = fib.get();
        calls.clear();
        ParseFIB(fib.get());
        return calls;
    }

    TraceCapture trace; // decoders may trace; keep it out of the output
};

struct WalkCase {
    const char *name;
    std::vector<std::pair<int, uint8_t>> bytes; // position, value; the rest is 0
    std::vector<Call> expected;
};

void PrintTo(const WalkCase &c, std::ostream *os) { *os << c.name; }

class FigWalkCaseTest : public FigWalkTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(FigWalkCaseTest, Dispatches) { EXPECT_EQ(Walk(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Walk, FigWalkCaseTest,
    ::testing::Values(
        // FIG 0/0 len 5 at 0, FIG 0/1 len 3 at 6, end marker at 10; what
        // follows the marker would be a FIG 1/1 if it were read.
        WalkCase{"TwoFigsThenEndMarker",
                 {{0, 0x05}, {1, 0x00}, {6, 0x03}, {7, 0x01}, {10, 0xFF}, {11, 0x21}, {12, 0x01}},
                 {{0, 0, 0, 1, 5}, {0, 1, 0, 7, 3}}},
        WalkCase{"EndMarkerFirst", {{0, 0xFF}, {1, 0x01}, {2, 0x00}}, {}},
        // Padding zeros are FIGs of length 0: dropped, the walk steps over them.
        WalkCase{"AllZeroFib", {}, {}},
        WalkCase{"HeaderAt28WithOneByte", {{0, 0x1B}, {1, 0x02}, {28, 0x01}, {29, 0x11}},
                 {{0, 2, 0, 1, 27}, {0, 17, 0, 29, 1}}},
        WalkCase{"NoHeaderAt29", {{0, 0x1C}, {1, 0x00}, {29, 0x21}, {30, 0x01}, {31, 0x01}},
                 {{0, 0, 0, 1, 28}}},
        WalkCase{"Type7LengthZeroSkipped", {{0, 0xE0}, {1, 0x02}, {2, 0x0A}, {3, 0xFF}},
                 {{0, 10, 0, 2, 2}}},
        // Its data bytes would be FIG headers if the walk looked at them.
        WalkCase{"Type7SkippedByItsLength",
                 {{0, 0xE3}, {1, 0x01}, {2, 0x01}, {3, 0x01}, {4, 0x01}, {5, 0x00}, {6, 0xFF}},
                 {{0, 0, 0, 5, 1}}},
        WalkCase{"LengthPastDataFieldClipped", {{0, 0x18}, {1, 0x01}, {25, 0x0A}, {26, 0x02}},
                 {{0, 1, 0, 1, 24}, {0, 2, 0, 26, 4}}},
        WalkCase{"LongestLengthClipped", {{0, 0x3F}, {1, 0x01}}, {{1, 1, 0, 1, 29}}},
        WalkCase{"LengthZeroDropped", {{0, 0x00}, {1, 0x20}, {2, 0x01}, {3, 0x01}, {4, 0xFF}},
                 {{0, 1, 0, 3, 1}}},
        // FIG 0/4, 0/6, 0/20, 1/2, 1/3 and types 2 to 7, then a known FIG:
        // none of the first reach a decoder and the walk goes on past them.
        WalkCase{"UnknownExtensionsAndTypesIgnored",
                 {{0, 0x01}, {1, 0x04}, {2, 0x01}, {3, 0x06}, {4, 0x01}, {5, 0x14},
                  {6, 0x21}, {7, 0x02}, {8, 0x21}, {9, 0x03}, {10, 0x41}, {11, 0x00},
                  {12, 0x61}, {13, 0x01}, {14, 0x81}, {15, 0x00}, {16, 0xA1}, {17, 0x00},
                  {18, 0xC1}, {19, 0x00}, {20, 0xE1}, {21, 0x00}, {22, 0x01}, {23, 0x00},
                  {24, 0xFF}},
                 {{0, 0, 0, 23, 1}}},
        // C/N, OE and P/D set on FIG 0/2; C/N alone on FIG 0/8.
        WalkCase{"FlagsDoNotStopDispatch", {{0, 0x02}, {1, 0xE2}, {3, 0x01}, {4, 0x88}, {5, 0xFF}},
                 {{0, 2, 1, 1, 2}, {0, 8, 0, 4, 1}}},
        // Character set 1 with OE on FIG 1/1; character set 15 on FIG 1/5.
        WalkCase{"CharsetKeptInUpperNibble", {{0, 0x21}, {1, 0x19}, {2, 0x21}, {3, 0xF5}, {4, 0xFF}},
                 {{1, 1, 0x10, 1, 1}, {1, 5, 0xF0, 3, 1}}}),
    [](const ::testing::TestParamInfo<WalkCase> &p) { return std::string(p.param.name); });

// Every extension number of both types, on its own: exactly the decoded
// ones are dispatched, each with its own number.
TEST_F(FigWalkTest, ExactlyTheDecodedExtensionsAreDispatched) {
    const std::vector<uint8_t> fig0 = {0, 1, 2, 3, 5, 8, 9, 10, 13, 14, 16, 17, 18, 19, 31};
    const std::vector<uint8_t> fig1 = {0, 1, 4, 5};
    for (uint8_t type = 0; type < 8; ++type) {
        const uint8_t extensions = type == 0 ? 32 : 8;
        for (uint8_t ext = 0; ext < extensions; ++ext) {
            const uint8_t data[1] = {ext};
            fibBase = data;
            calls.clear();
            ParseFIG(data, type, 1);
            const std::vector<uint8_t> *known = type == 0 ? &fig0 : type == 1 ? &fig1 : nullptr;
            const bool decoded = known && std::find(known->begin(), known->end(), ext) != known->end();
            if (decoded)
                EXPECT_EQ(calls, (std::vector<Call>{{type, ext, 0, 0, 1}})) << "FIG " << int(type) << "/" << int(ext);
            else
                EXPECT_TRUE(calls.empty()) << "FIG " << int(type) << "/" << int(ext);
        }
    }
}

TEST_F(FigWalkTest, ParseFigDropsLengthZero) {
    const uint8_t data[1] = {0x00};
    ParseFIG(data, 0, 0);
    ParseFIG(data, 1, 0);
    EXPECT_TRUE(calls.empty());
}

// Random FIBs: every view handed on lies inside bytes 1 to 29 and is never
// empty, and the views follow each other without overlap.
TEST_F(FigWalkTest, RandomFibsOnlyYieldViewsInsideTheDataField) {
    std::mt19937 random(42);
    std::vector<std::pair<int, uint8_t>> bytes(kFib);
    for (int round = 0; round < 20000; ++round) {
        for (int i = 0; i < static_cast<int>(kFib); ++i) bytes[i] = {i, static_cast<uint8_t>(random())};
        int end = 0;
        for (const Call &c : Walk(bytes)) {
            ASSERT_GE(c.offset, end + 1);
            ASSERT_GE(c.len, 1);
            ASSERT_LE(c.offset + c.len, 30);
            end = c.offset + c.len;
        }
    }
}

} // namespace
