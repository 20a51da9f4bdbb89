// The Reed-Solomon code of EDI's PFT layer: the encoder against parity the
// multiplexer wrote, and the decoder on erasures, errors and both, up to
// and past what 48 parity bytes can correct.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "pft_test_support.h"
#include "framing/reed_solomon.h"

namespace {

using pft_test::Bytes;

// GF(256) with polynomial 0x11D, by shift and add: apart from the code's tables.
uint8_t SlowMul(uint8_t a, uint8_t b) {
    unsigned product = 0, x = a;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return static_cast<uint8_t>(product);
}

// The full 255-byte code word (data, the zeros of the shortening, parity)
// evaluated at alpha^1 .. alpha^48: all zero for a code word.
bool IsCodeword(const Bytes &shortened, size_t dataSize) {
    Bytes full(shortened.begin(), shortened.begin() + static_cast<ptrdiff_t>(dataSize));
    full.resize(kRsMaxDataBytes, 0);
    full.insert(full.end(), shortened.begin() + static_cast<ptrdiff_t>(dataSize), shortened.end());
    uint8_t root = 1;
    for (int j = 1; j <= 48; ++j) {
        root = SlowMul(root, 2);
        uint8_t value = 0;
        for (uint8_t byte : full) value = static_cast<uint8_t>(SlowMul(value, root) ^ byte);
        if (value != 0) return false;
    }
    return true;
}

Bytes Encoded(const Bytes &data) {
    Bytes word = data;
    word.resize(data.size() + kRsParityBytes);
    RsEncode(data.data(), data.size(), word.data() + data.size());
    return word;
}

Bytes RandomBytes(std::mt19937 &random, size_t count) {
    Bytes bytes(count);
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Distinct offsets into a word of the given size.
std::vector<uint16_t> RandomOffsets(std::mt19937 &random, size_t wordSize, size_t count) {
    std::vector<uint16_t> all(wordSize);
    std::iota(all.begin(), all.end(), uint16_t{0});
    std::shuffle(all.begin(), all.end(), random);
    all.resize(count);
    return all;
}

TEST(ReedSolomon, EncoderGivesCodewordsOfEveryShortenedLength) {
    std::mt19937 random(7);
    for (size_t size : {size_t{1}, size_t{17}, size_t{205}, size_t{207}}) {
        EXPECT_TRUE(IsCodeword(Encoded(RandomBytes(random, size)), size)) << size << " data bytes";
    }
}

TEST(ReedSolomon, EncoderReproducesTheParityOfARecordedChunk) {
    // Chunk 0 of the first packet of the recording, taken out of its fragments.
    const std::vector<Bytes> fragments = pft_test::PacketPayloads(pft_test::HeadFragments(), 0);
    ASSERT_EQ(fragments.size(), 16u);
    const Bytes chunk = pft_test::Deinterleave(fragments, 0, 205 + 48);
    ASSERT_TRUE(IsCodeword(chunk, 205));
    const Bytes data(chunk.begin(), chunk.begin() + 205);
    EXPECT_EQ(Encoded(data), chunk);
}

struct DamageCase {
    size_t dataSize;
    size_t erasures;
    size_t errors;
};

TEST(ReedSolomon, CorrectsErasuresAndErrorsWithinTheParity) {
    const DamageCase cases[] = {
        {205, 1, 0},  {205, 16, 0}, {205, 48, 0}, {205, 0, 1},  {205, 0, 24}, {205, 46, 1},
        {205, 28, 10}, {207, 48, 0}, {207, 0, 24}, {1, 48, 0},  {1, 20, 14},  {100, 47, 0},
    };
    std::mt19937 random(11);
    for (const DamageCase &c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            const Bytes original = Encoded(RandomBytes(random, c.dataSize));
            Bytes word = original;
            const std::vector<uint16_t> damaged = RandomOffsets(random, word.size(), c.erasures + c.errors);
            const std::vector<uint16_t> erasures(damaged.begin(), damaged.begin() + static_cast<ptrdiff_t>(c.erasures));
            for (uint16_t offset : erasures) word[offset] = static_cast<uint8_t>(random()); // whatever was there
            for (size_t k = c.erasures; k < damaged.size(); ++k)
                word[damaged[k]] ^= static_cast<uint8_t>(1 + random() % 255); // a real change
            ASSERT_TRUE(RsDecode(word.data(), c.dataSize, erasures.data(), erasures.size()))
                << c.dataSize << " data bytes, " << c.erasures << " erasures, " << c.errors << " errors";
            EXPECT_EQ(word, original);
        }
    }
}

TEST(ReedSolomon, RefusesDamageBeyondTheParityAndLeavesTheWordAlone) {
    std::mt19937 random(13);
    // Past the limit the decoder may in principle land on another code word;
    // these cases are far enough from that for it never to happen here.
    const DamageCase cases[] = {{205, 0, 25}, {205, 30, 10}, {205, 20, 15}, {207, 0, 30}};
    for (const DamageCase &c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            Bytes word = Encoded(RandomBytes(random, c.dataSize));
            const std::vector<uint16_t> damaged = RandomOffsets(random, word.size(), c.erasures + c.errors);
            for (uint16_t offset : damaged) word[offset] ^= static_cast<uint8_t>(1 + random() % 255);
            const Bytes before = word;
            EXPECT_FALSE(RsDecode(word.data(), c.dataSize, damaged.data(), c.erasures))
                << c.erasures << " erasures, " << c.errors << " errors";
            EXPECT_EQ(word, before);
        }
    }
}

TEST(ReedSolomon, RefusesBadArguments) {
    Bytes word = Encoded(Bytes(205, 0x5A));
    const uint16_t repeated[] = {3, 3};
    const uint16_t outside[] = {253};
    std::vector<uint16_t> tooMany(49);
    std::iota(tooMany.begin(), tooMany.end(), uint16_t{0});
    EXPECT_FALSE(RsDecode(word.data(), 205, repeated, 2));
    EXPECT_FALSE(RsDecode(word.data(), 205, outside, 1));
    EXPECT_FALSE(RsDecode(word.data(), 205, tooMany.data(), tooMany.size()));
    EXPECT_FALSE(RsDecode(word.data(), 0, nullptr, 0));
    EXPECT_FALSE(RsDecode(word.data(), 208, nullptr, 0));
    EXPECT_TRUE(RsDecode(word.data(), 205, nullptr, 0)); // a clean word
}

} // namespace
