// The FIB CRC: recorded broadcasts pass, damaged FIBs fail, the verdict is
// shifted into the history word, and the fast register matches the
// bit-by-bit definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "decoder/fib.h"

namespace {

constexpr size_t kFib = 32;

std::vector<uint8_t> ReadCorpus(const std::string &name) {
    const std::string path = std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/" + name;
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// The register, one bit at a time, as the FIB CRC is defined.
uint16_t BitSerialRegister(const uint8_t *bytes, size_t n) {
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < n; ++i)
        for (int bit = 7; bit >= 0; --bit) {
            const bool f = (((bytes[i] >> bit) & 1) ^ (r >> 15)) != 0;
            r = static_cast<uint16_t>(r << 1);
            if (f) r ^= 0x1021;
        }
    return r;
}

bool Good(const uint8_t *fib) {
    uint32_t history = 0;
    return CheckFIBCrc(fib, &history) == 0;
}

class CorpusCrcTest : public ::testing::TestWithParam<const char *> {};

TEST_P(CorpusCrcTest, EveryRecordedFibPasses) {
    const std::vector<uint8_t> fic = ReadCorpus(GetParam());
    ASSERT_FALSE(fic.empty()) << GetParam() << " not found";
    ASSERT_EQ(fic.size() % kFib, 0u);
    uint32_t history = 0;
    size_t bad = 0;
    for (size_t off = 0; off < fic.size(); off += kFib) {
        const uint8_t status = CheckFIBCrc(fic.data() + off, &history);
        if (status != 0 || (history & 1) == 0) ++bad;
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(history, 0xFFFFFFFFu);
}

// Any single bit flipped anywhere in the FIB, data or CRC, is caught.
TEST_P(CorpusCrcTest, EverySingleBitFlipFails) {
    const std::vector<uint8_t> fic = ReadCorpus(GetParam());
    ASSERT_GE(fic.size(), 3 * kFib);
    for (size_t off : {size_t{0}, fic.size() / 2 / kFib * kFib, fic.size() - kFib}) {
        std::vector<uint8_t> fib(fic.begin() + off, fic.begin() + off + kFib);
        ASSERT_TRUE(Good(fib.data()));
        for (size_t bit = 0; bit < kFib * 8; ++bit) {
            fib[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
            EXPECT_FALSE(Good(fib.data())) << "FIB at " << off << ", bit " << bit;
            fib[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    }
}

// A CRC stored low byte first passes only where both bytes are equal.
TEST_P(CorpusCrcTest, CrcStoredLowByteFirstFails) {
    const std::vector<uint8_t> fic = ReadCorpus(GetParam());
    ASSERT_FALSE(fic.empty());
    size_t tried = 0;
    for (size_t off = 0; off < fic.size(); off += kFib) {
        std::vector<uint8_t> fib(fic.begin() + off, fic.begin() + off + kFib);
        if (fib[30] == fib[31]) continue;
        std::swap(fib[30], fib[31]);
        EXPECT_FALSE(Good(fib.data())) << "FIB at " << off;
        ++tried;
    }
    EXPECT_GT(tried, 0u);
}

// CheckFIBCrc and FIBStoreCrc take the carry-less multiply path where the
// processor has it; FIBCrcRegister over 30 bytes always takes the table
// path. Both must give the register of the definition for every FIB, and
// the verdict must follow it, whatever bytes 30-31 hold.
void ExpectBothPathsAgree(const uint8_t *received, const std::string &where) {
    const uint16_t byTable = FIBCrcRegister(received, 30);
    ASSERT_EQ(byTable, BitSerialRegister(received, 30)) << where;
    const uint16_t crc = static_cast<uint16_t>(~byTable);
    std::vector<uint8_t> fib(received, received + kFib);
    FIBStoreCrc(fib.data());
    EXPECT_EQ(fib[30], crc >> 8) << where;
    EXPECT_EQ(fib[31], crc & 0xFF) << where;
    const bool stored = received[30] == (crc >> 8) && received[31] == (crc & 0xFF);
    EXPECT_EQ(Good(received), stored) << where;
}

TEST_P(CorpusCrcTest, DispatchedPathMatchesTheTablePath) {
#if defined(__x86_64__) || defined(__i386__)
    RecordProperty("dispatched_path", __builtin_cpu_supports("pclmul") ? "carry-less multiply" : "table");
#endif
    const std::vector<uint8_t> fic = ReadCorpus(GetParam());
    ASSERT_FALSE(fic.empty());
    for (size_t off = 0; off < fic.size(); off += kFib)
        ExpectBothPathsAgree(fic.data() + off, "FIB at " + std::to_string(off));
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCrcTest, ::testing::Values("basic.fic", "data.fic", "announce.fic"),
                         [](const ::testing::TestParamInfo<const char *> &p) {
                             std::string name = p.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(FibCrcTest, HistoryShiftsEveryVerdictIn) {
    std::vector<uint8_t> good(kFib, 0x5C);
    FIBStoreCrc(good.data());
    std::vector<uint8_t> bad = good;
    bad[31] ^= 1;

    uint32_t history = 0;
    EXPECT_EQ(CheckFIBCrc(good.data(), &history), 0);
    EXPECT_EQ(CheckFIBCrc(bad.data(), &history), 1);
    EXPECT_EQ(CheckFIBCrc(good.data(), &history), 0);
    EXPECT_EQ(history, 5u);

    history = 0x80000000u; // the oldest verdict falls off the top
    EXPECT_EQ(CheckFIBCrc(bad.data(), &history), 1);
    EXPECT_EQ(history, 0u);
}

TEST(FibCrcTest, RegisterMatchesBitSerialDefinition) {
    // The common check value of this CRC (preset all ones, no final
    // complement) over the ASCII digits 1 to 9.
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(FIBCrcRegister(digits, sizeof digits), 0x29B1);
    EXPECT_EQ(FIBCrcRegister(digits, 0), 0xFFFF);

    std::mt19937 random(20240611);
    std::vector<uint8_t> bytes(64);
    for (int round = 0; round < 200; ++round) {
        for (auto &b : bytes) b = static_cast<uint8_t>(random());
        const uint32_t n = static_cast<uint32_t>(random() % (bytes.size() + 1));
        ASSERT_EQ(FIBCrcRegister(bytes.data(), n), BitSerialRegister(bytes.data(), n)) << "n " << n;
    }
}

// Random FIBs: most with a wrong check word, one in four stored right, and
// runs of equal bytes, which the byte reversal of the multiplying path
// must not confuse.
TEST(FibCrcTest, DispatchedPathMatchesTheTablePathOnRandomFibs) {
    std::mt19937 random(1021);
    std::vector<uint8_t> fib(kFib);
    for (int round = 0; round < 20000; ++round) {
        const unsigned shape = random() % 8;
        const uint8_t fill = static_cast<uint8_t>(random());
        for (auto &b : fib) b = shape == 0 ? fill : static_cast<uint8_t>(random());
        if (round % 4 == 0) FIBStoreCrc(fib.data());
        ExpectBothPathsAgree(fib.data(), "round " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST(FibCrcTest, StoredCrcIsTheComplementHighByteFirst) {
    std::mt19937 random(7);
    std::vector<uint8_t> fib(kFib);
    for (int round = 0; round < 50; ++round) {
        for (auto &b : fib) b = static_cast<uint8_t>(random());
        FIBStoreCrc(fib.data());
        const uint16_t expected = static_cast<uint16_t>(~BitSerialRegister(fib.data(), 30));
        EXPECT_EQ(fib[30], expected >> 8);
        EXPECT_EQ(fib[31], expected & 0xFF);
        EXPECT_TRUE(Good(fib.data()));
    }
}

} // namespace
