// The FIC decoder against an encoder written here from the FIC's coding
// rules (PRBS, convolutional code, puncturing), itself checked first against
// known check values: FIBs encoded to soft bits come back exactly, through
// erasures and noise; the scalar and vector kernels agree bit for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "radio/energy_dispersal.h"
#include "radio/fic_decoder.h"
#include "radio/fic_puncturing.h"
#include "radio/viterbi.h"

namespace {

using Bits = std::vector<uint8_t>; // one bit per element

// Everything but '0' and '1' is passed over, so the patterns below can be written in groups of
// four with spaces between them.
Bits BitsOf(const std::string &text) {
    Bits bits;
    for (char c : text) {
        if (c == '0' || c == '1') bits.push_back(static_cast<uint8_t>(c - '0'));
    }
    return bits;
}

// The most significant bit comes first: 0x05 gives 0,0,0,0,0,1,0,1. The encoder, the PRBS check
// and the CRC all take their bits through here, so they share one bit order.
Bits BytesToBits(const uint8_t *bytes, size_t count) {
    Bits bits;
    for (size_t i = 0; i < count; ++i) {
        for (int k = 7; k >= 0; --k) bits.push_back(static_cast<uint8_t>(bytes[i] >> k & 1));
    }
    return bits;
}

// x^9 + x^5 + 1, nine stages all ones; output stage 9 XOR stage 5, fed
// back into stage 1.
Bits Prbs(size_t count) {
    std::array<uint8_t, 10> stage{}; // stage[1] .. stage[9]
    stage.fill(1);
    Bits out;
    for (size_t i = 0; i < count; ++i) {
        // The first five outputs are 1 XOR 1 = 0. From the sixth on, stage 5 holds a fed-back 0
        // while stage 9 still holds a 1, so three ones follow: 00000111, the 0x07 that the check
        // below starts with.
        const uint8_t bit = stage[9] ^ stage[5];
        // The shift runs from stage 9 down. Going up, stage 1 would be copied into every later
        // stage.
        for (int s = 9; s > 1; --s) stage[s] = stage[s - 1];
        stage[1] = bit;
        out.push_back(bit);
    }
    return out;
}

// The rate-1/4 mother code, generators 133 171 145 133 octal, the MSB on
// the current input; 6 zero tail bits appended.
Bits ConvolutionalEncode(const Bits &input) {
    // Bit 6 of a generator taps the current input and bit 0 the input six steps back: 0133 is
    // 1011011, the taps at 0, 2, 3, 5 and 6 steps. As 0133 stands first and last, the first and
    // fourth bit of each output group are equal.
    static const int kGenerators[4] = {0133, 0171, 0145, 0133};
    Bits in = input;
    // Six zeros push the last data bit out of the encoder's memory, so it ends in the all-zero
    // state. The output has (n + 6) * 4 bits: 768 information bits give 3096.
    in.insert(in.end(), 6, 0);
    Bits out;
    for (size_t i = 0; i < in.size(); ++i) {
        for (int g : kGenerators) {
            int x = 0;
            for (int k = 0; k <= 6; ++k) {
                // Inputs from before the start count as zero, so the encoder also begins in the
                // all-zero state.
                const uint8_t a = i >= static_cast<size_t>(k) ? in[i - k] : 0;
                if (g >> (6 - k) & 1) x ^= a;
            }
            out.push_back(static_cast<uint8_t>(x));
        }
    }
    return out;
}

// Drops the mother code bits whose pattern bit is 0. Three FIBs give 3096 mother bits: 24 blocks
// of 128 and a tail of 24. The first 21 blocks keep 96 bits each (pi16 keeps 24 of 32), the last 3
// keep 92 (pi15 keeps 23 of 32) and the tail keeps 12: 2016 + 276 + 12 = 2304.
Bits Puncture(const Bits &mother, int pi16Blocks) {
    const Bits pi16 = BitsOf("1110 1110 1110 1110 1110 1110 1110 1110");
    const Bits pi15 = BitsOf("1110 1110 1110 1110 1110 1110 1110 1100");
    const Bits tail = BitsOf("1100 1100 1100 1100 1100 1100");
    Bits out;
    size_t pos = 0;
    const size_t blocks = (mother.size() - 24) / 128;
    for (size_t b = 0; b < blocks; ++b) {
        const Bits &vector = static_cast<int>(b) < pi16Blocks ? pi16 : pi15;
        // The position runs on over all blocks, while the 32-bit pattern is used four times within
        // each block of 128.
        for (int i = 0; i < 128; ++i, ++pos) {
            if (vector[i % 32]) out.push_back(mother[pos]);
        }
    }
    for (int i = 0; i < 24; ++i, ++pos) {
        if (tail[i]) out.push_back(mother[pos]);
    }
    return out;
}

// FIBs of one CIF (3 or 4) to the code bits of their FIC block.
Bits EncodeFicBlock(const std::vector<uint8_t> &fibs) {
    Bits info = BytesToBits(fibs.data(), fibs.size());
    const Bits prbs = Prbs(info.size());
    for (size_t i = 0; i < info.size(); ++i) info[i] ^= prbs[i];
    // 128 bytes are four FIBs, which make 32 blocks: 29 * 96 + 3 * 92 + 12 = 3072 bits. Any other
    // length is taken as three FIBs, with 21 pi16 blocks. The dispersal has to come before the
    // convolutional code, because the decoder undoes the two in the reverse order.
    return Puncture(ConvolutionalEncode(info), fibs.size() == 128 ? 29 : 21);
}

// The sign carries the bit, positive for 0 and negative for 1, and the size carries the
// confidence; 0 in between is an erasure. The amplitude must not exceed 127, or it no longer fits
// an int8_t.
std::vector<int8_t> ToSoft(const Bits &bits, int amplitude) {
    std::vector<int8_t> soft;
    for (uint8_t b : bits) soft.push_back(static_cast<int8_t>(b ? -amplitude : amplitude));
    return soft;
}

// CRC-16 0x1021, preset 0xFFFF, inverted: written bit by bit here.
uint16_t CrcOf(const uint8_t *data, size_t count) {
    uint16_t reg = 0xFFFF;
    for (uint8_t bit : BytesToBits(data, count)) {
        // The register's top bit is compared with the incoming data bit, so no 16 zero bits need
        // to be appended to the data to flush the register.
        const bool feedback = ((reg >> 15) & 1) != bit;
        reg = static_cast<uint16_t>(reg << 1);
        if (feedback) reg ^= 0x1021;
    }
    return static_cast<uint16_t>(~reg);
}

// Each FIB is 30 random bytes followed by their CRC, high byte first, so that radio::FibCrcOk
// accepts it. A seed gives the same FIBs in every run, which makes a failure repeatable.
std::vector<uint8_t> MadeFibs(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> fibs(static_cast<size_t>(count) * 32);
    for (int f = 0; f < count; ++f) {
        uint8_t *fib = &fibs[static_cast<size_t>(f) * 32];
        for (int i = 0; i < 30; ++i) fib[i] = static_cast<uint8_t>(rng());
        const uint16_t crc = CrcOf(fib, 30);
        fib[30] = static_cast<uint8_t>(crc >> 8);
        fib[31] = static_cast<uint8_t>(crc);
    }
    return fibs;
}

// Reads just the first `bytes` bytes. A file that is absent or too short gives an empty vector,
// which the callers take as "skip this source", never a partly filled block.
std::vector<uint8_t> ReadShared(const std::string &name, size_t bytes) {
    std::ifstream in(std::string(ENSCAN_SHARED_RADIO_DIR) + "/" + name, std::ios::binary);
    std::vector<uint8_t> data(bytes);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(bytes))) return {};
    return data;
}

// Box-Muller on our own uniform numbers: the same noise on every platform.
struct Gaussian {
    std::mt19937 rng;
    explicit Gaussian(uint32_t seed) : rng(seed) {}
    // The added 0.5 keeps the result strictly between 0 and 1. A draw of 0 would otherwise make
    // the logarithm in Next() infinite.
    double Uniform() { return (static_cast<double>(rng()) + 0.5) / 4294967296.0; }
    double Next() { return std::sqrt(-2.0 * std::log(Uniform())) * std::cos(6.283185307179586 * Uniform()); }
};

// Code bits sent as +-1, white noise of sigma added, scaled so that 1.0
// is `scale` counts, rounded and clipped to [-127, 127].
std::vector<int8_t> NoisySoft(const Bits &bits, double sigma, double scale, Gaussian &noise) {
    std::vector<int8_t> soft;
    for (uint8_t b : bits) {
        const double v = std::lround(((b ? -1.0 : 1.0) + sigma * noise.Next()) * scale);
        // The clip comes before the cast, since a value outside int8_t would not survive it. At
        // scale 40 a bit 1 without noise becomes -40; with noise of -3 it would be -160 and is
        // stored as -127.
        soft.push_back(static_cast<int8_t>(v > 127 ? 127 : v < -127 ? -127 : v));
    }
    return soft;
}

using DecodeFn = int (*)(radio::FicDecoder &, const int8_t *, int, uint8_t *);
// Both decoders have the same signature and return the number of FIBs written, so one loop can put
// each block through both and name the one that failed.
struct Kernel {
    const char *name;
    DecodeFn decode;
};
const Kernel kKernels[] = {{"vector", radio::DecodeFicBlock}, {"scalar", radio::DecodeFicBlockScalar}};

// ---- the test's encoder against the check values ----

TEST(FicEncoderModel, MatchesTheCheckValues) {
    // A single 1 reads out the generators themselves: each group of four output bits holds one tap
    // of all four, the current input first. One input bit and six tail bits make 7 * 4 = 28 code
    // bits.
    Bits impulse(1, 1);
    Bits out = ConvolutionalEncode(impulse);
    EXPECT_EQ(Bits(out.begin(), out.begin() + 28), BitsOf("1111 0110 1101 1101 0010 1001 1111"));
    // Eight input bits and the six tail bits give 14 * 4 = 56 code bits.
    const Bits example = ConvolutionalEncode(BitsOf("10110010"));
    EXPECT_EQ(Bits(example.begin(), example.begin() + 56),
              BitsOf("1111 0110 0010 0100 1001 1001 1111 1101 1011 0010 0010 1001 1111 0000"));
    for (size_t i = 56; i < example.size(); ++i) EXPECT_EQ(example[i], 0) << i;

    const uint8_t prbsBytes[8] = {0x07, 0xBE, 0x2E, 0x64, 0x12, 0x9D, 0xA3, 0xCF};
    EXPECT_EQ(Prbs(64), BytesToBits(prbsBytes, 8));

    // Only the first byte is 0xFF; the initialiser sets the other 31 to zero.
    uint8_t fib[32] = {0xFF};
    EXPECT_EQ(CrcOf(fib, 30), 0xA8A8);
    fib[0] = 0;
    EXPECT_EQ(CrcOf(fib, 30), 0xD5BA);
    // The two block sizes follow from the puncturing alone, so a wrong pattern or block count
    // shows here before any decoder is involved.
    EXPECT_EQ(EncodeFicBlock(MadeFibs(3, 1)).size(), 2304u);
    EXPECT_EQ(EncodeFicBlock(MadeFibs(4, 1)).size(), 3072u);
}

TEST(FicCrc, CheckValuesAndTheFirstBasicFib) {
    struct Case {
        std::vector<uint8_t> data;
        uint16_t crc;
    };
    std::vector<uint8_t> endMarker(30, 0);
    endMarker[0] = 0xFF;
    const Case cases[] = {
        {endMarker, 0xA8A8},
        {std::vector<uint8_t>(30, 0), 0xD5BA},
        {{0x05, 0x00, 0x4f, 0xfe, 0x00, 0x10, 0x03, 0x07, 0x10, 0x2a, 0x13, 0x01, 0x15, 0x0c, 0x80,
          0xc0, 0x10, 0xe2, 0x94, 0x2a, 0x0c, 0x9a, 0x88, 0x48, 0x08, 0x60, 0x11, 0x04, 0x00, 0x23},
         0xCA77},
    };
    for (const Case &c : cases) {
        uint8_t fib[32];
        std::memcpy(fib, c.data.data(), 30);
        EXPECT_EQ(radio::FibCrc(fib), c.crc);
        fib[30] = static_cast<uint8_t>(c.crc >> 8);
        fib[31] = static_cast<uint8_t>(c.crc);
        EXPECT_TRUE(radio::FibCrcOk(fib));
        // Bits 0 to 239 lie in the data and 240 to 255 in the CRC, counted from the most
        // significant bit of byte 0. Bit 100 is in byte 12 with the mask 0x80 >> 4 = 0x08.
        for (int bit : {0, 7, 100, 239, 240, 255}) { // any single flip, data or CRC
            uint8_t damaged[32];
            std::memcpy(damaged, fib, 32);
            damaged[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
            EXPECT_FALSE(radio::FibCrcOk(damaged)) << bit;
        }
    }
}

// The decoder tests disperse with the model's PRBS. This comparison tells a wrong library table
// apart from a fault in the Viterbi decoding, as both would spoil the decoded FIBs.
TEST(FicEnergyDispersal, LibraryPrbsIsTheModelsPrbs) {
    EXPECT_EQ(BytesToBits(radio::EnergyDispersalBytes(), radio::kEnergyDispersalBytes),
              Prbs(radio::kEnergyDispersalBytes * 8));
}

// ---- decoding ----

struct BlockSource {
    const char *what;
    std::vector<uint8_t> fibs; // one CIF's FIBs; empty when the recording is absent
};

// Sizes of 96 and 128 bytes are three and four FIBs, which select the two block lengths. The made
// blocks need no files, so both lengths are tested even without the recordings.
std::vector<BlockSource> Blocks() {
    return {
        {"made, 3 FIBs", MadeFibs(3, 7)},
        {"made, 4 FIBs (mode III)", MadeFibs(4, 8)},
        {"basic.fic CIF 0", ReadShared("basic.fic", 96)},
        {"mode3.fic CIF 0", ReadShared("mode3.fic", 128)},
    };
}

TEST(FicDecoder, CleanBlocksComeBackExactly) {
    radio::FicDecoder decoder;
    for (const BlockSource &source : Blocks()) {
        if (source.fibs.empty()) {
            std::cout << "skipped " << source.what << ": not in " << ENSCAN_SHARED_RADIO_DIR << "\n";
            continue;
        }
        const Bits code = EncodeFicBlock(source.fibs);
        // From the weakest soft value that is not an erasure to the strongest one: without noise
        // the decision must not depend on the scale.
        for (int amplitude : {1, 40, 127}) {
            const std::vector<int8_t> soft = ToSoft(code, amplitude);
            for (const Kernel &k : kKernels) {
                SCOPED_TRACE(std::string(source.what) + ", " + k.name + ", amplitude " + std::to_string(amplitude));
                // There is room for four FIBs whatever the block, and the filler shows which bytes
                // the decoder touched: after a three-FIB block the last 32 must still be 0xAA.
                std::vector<uint8_t> fibs(128, 0xAA);
                ASSERT_EQ(k.decode(decoder, soft.data(), static_cast<int>(soft.size()), fibs.data()),
                          static_cast<int>(source.fibs.size() / 32));
                EXPECT_EQ(std::vector<uint8_t>(fibs.begin(), fibs.begin() + static_cast<long>(source.fibs.size())),
                          source.fibs);
                for (size_t f = 0; f < source.fibs.size(); f += 32) EXPECT_TRUE(radio::FibCrcOk(&fibs[f]));
                // Nothing written past the block's FIBs.
                for (size_t i = source.fibs.size(); i < fibs.size(); ++i) EXPECT_EQ(fibs[i], 0xAA);
            }
        }
    }
}

TEST(FicDecoder, SurvivesErasuresAndNoise) {
    struct Case {
        const char *what;
        double erased; // fraction of code bits set to 0
        double sigma;  // noise on +-1 code bits (0: none)
        int blocks;
    };
    // sigma 0.77 is Eb/N0 4 dB at rate 1/3 (Es/N0 -0.8 dB): a raw bit error
    // rate of 10 %, which a K = 7 rate-1/3 code decodes with room to spare.
    const Case cases[] = {
        {"every 4th bit erased", -1.0, 0.0, 1},
        {"20 % erased at random", 0.20, 0.0, 4},
        {"noise, Eb/N0 6 dB", 0.0, 0.61, 8},
        {"noise, Eb/N0 4 dB", 0.0, 0.77, 16},
        {"noise Eb/N0 5 dB and 10 % erased", 0.10, 0.69, 8},
    };
    radio::FicDecoder decoder;
    // Both generators run on through all cases, so adding, removing or reordering a case changes
    // the noise and the erasures of those after it.
    Gaussian noise(12345);
    std::mt19937 pick(99);
    for (const Case &c : cases) {
        for (int b = 0; b < c.blocks; ++b) {
            // Blocks of three and four FIBs alternate on one decoder object, so state left from a
            // block of the other length would show up as wrong bytes.
            const std::vector<uint8_t> sent = MadeFibs(b % 2 ? 4 : 3, static_cast<uint32_t>(100 + b));
            const Bits code = EncodeFicBlock(sent);
            std::vector<int8_t> soft = NoisySoft(code, c.sigma, 40.0, noise);
            for (size_t i = 0; i < soft.size(); ++i) {
                // A negative fraction stands for the regular pattern, every fourth bit from index
                // 3 on. Otherwise the fraction is met in thousandths: 0.20 erases a bit when the
                // draw is below 200 of 1000, and 0.0 never does.
                const bool erase = c.erased < 0 ? i % 4 == 3 : (pick() % 1000) < c.erased * 1000;
                if (erase) soft[i] = 0;
            }
            for (const Kernel &k : kKernels) {
                SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(b) + ", " + k.name);
                std::vector<uint8_t> fibs(128);
                ASSERT_EQ(k.decode(decoder, soft.data(), static_cast<int>(soft.size()), fibs.data()),
                          static_cast<int>(sent.size() / 32));
                EXPECT_EQ(std::vector<uint8_t>(fibs.begin(), fibs.begin() + static_cast<long>(sent.size())), sent);
            }
        }
    }
}

// With noise at three times the signal the decoder still returns three FIBs per block, as it has
// no way to report a bad one; the CRC is what must reject them. Over 8 blocks, 24 FIBs are tried
// and none may pass.
TEST(FicDecoder, HopelessNoiseFailsTheCrcNotTheDecoder) {
    radio::FicDecoder decoder;
    Gaussian noise(777);
    int good = 0;
    for (int b = 0; b < 8; ++b) {
        const std::vector<int8_t> soft = NoisySoft(EncodeFicBlock(MadeFibs(3, 200u + b)), 3.0, 20.0, noise);
        uint8_t fibs[96];
        ASSERT_EQ(radio::DecodeFicBlock(decoder, soft.data(), 2304, fibs), 3);
        for (int f = 0; f < 3; ++f) good += radio::FibCrcOk(fibs + 32 * f);
    }
    EXPECT_EQ(good, 0);
}

TEST(FicDecoder, RefusesOtherBlockSizes) {
    radio::FicDecoder decoder;
    std::vector<int8_t> soft(8192, 5);
    // The neighbours of both valid sizes, multiples of them, zero and negative counts. The refusal
    // has to rest on the count alone, before any soft bit is read: 9216 is more than the 8192 that
    // `soft` holds.
    for (int bits : {0, -1, -2304, 1, 2303, 2305, 3071, 3073, 4608, 9216}) {
        uint8_t fibs[128];
        std::memset(fibs, 0x5C, sizeof fibs);
        EXPECT_EQ(radio::DecodeFicBlock(decoder, soft.data(), bits, fibs), 0) << bits;
        EXPECT_EQ(radio::DecodeFicBlockScalar(decoder, soft.data(), bits, fibs), 0) << bits;
        // A refused block must leave the output as it was, so no byte of the filler may change.
        for (uint8_t byte : fibs) ASSERT_EQ(byte, 0x5C) << bits;
    }
    // Each FIB is 32 * 8 = 256 information bits, so three give 768 and four give 1024. A size that
    // is neither block length gives 0.
    EXPECT_EQ(radio::FicInformationBits(2304), 768);
    EXPECT_EQ(radio::FicInformationBits(3072), 1024);
    EXPECT_EQ(radio::FicInformationBits(2048), 0);
}

// The vector kernel's 16-bit metrics must decide exactly as the scalar
// kernel's 32-bit ones, ties included, whatever comes in: random values,
// erasures, and the extremes that push metrics hardest.
TEST(FicDecoder, VectorKernelDecidesAsTheScalarOne) {
    std::cout << "vector Viterbi kernel " << (radio::ViterbiVectorAvailable() ? "in use" : "absent here") << "\n";
    radio::FicDecoder decoder;
    std::mt19937 rng(4242);
    struct Shape {
        const char *what;
        // The generator serves the random shapes and the index the patterned one. Values stay
        // within -127 to 127, as r() % 255 is at most 254; -128 is not tried.
        int (*value)(std::mt19937 &, size_t);
    };
    const Shape shapes[] = {
        {"uniform", [](std::mt19937 &r, size_t) { return static_cast<int>(r() % 255) - 127; }},
        {"coarse with ties", [](std::mt19937 &r, size_t) { return (static_cast<int>(r() % 3) - 1) * 127; }},
        {"sparse", [](std::mt19937 &r, size_t) { return r() % 4 ? 0 : static_cast<int>(r() % 255) - 127; }},
        {"all +127", [](std::mt19937 &, size_t) { return 127; }},
        {"all -127", [](std::mt19937 &, size_t) { return -127; }},
        {"alternating 127", [](std::mt19937 &, size_t i) { return i % 2 ? 127 : -127; }},
        {"all erased", [](std::mt19937 &, size_t) { return 0; }},
    };
    for (const Shape &shape : shapes) {
        for (int bits : {2304, 3072}) {
            for (int trial = 0; trial < 20; ++trial) {
                std::vector<int8_t> soft(static_cast<size_t>(bits));
                for (size_t i = 0; i < soft.size(); ++i) soft[i] = static_cast<int8_t>(shape.value(rng, i));
                uint8_t fast[128];
                uint8_t reference[128];
                const int n = radio::DecodeFicBlock(decoder, soft.data(), bits, fast);
                ASSERT_EQ(radio::DecodeFicBlockScalar(decoder, soft.data(), bits, reference), n);
                // Only the n FIBs written are compared, because the rest of both arrays is never
                // initialised.
                ASSERT_EQ(std::memcmp(fast, reference, static_cast<size_t>(n) * 32), 0)
                    << shape.what << ", " << bits << " bits, trial " << trial;
            }
        }
    }
}

// A whole recording's FIC decoded from its own re-encoding: every FIB of
// basic.fic and mode3.fic, block by block.
TEST(FicDecoder, EveryFibOfTheTruthFilesRoundTrips) {
    struct File {
        const char *name;
        size_t fibsPerBlock;
    };
    // Counts blocks, not files. One missing file is passed over and the other still tested; only
    // when neither gave a block is the test reported as skipped.
    int checked = 0;
    for (const File &file : {File{"basic.fic", 3}, File{"mode3.fic", 4}}) {
        std::ifstream in(std::string(ENSCAN_SHARED_RADIO_DIR) + "/" + file.name, std::ios::binary);
        const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.empty()) continue;
        radio::FicDecoder decoder;
        const size_t blockBytes = file.fibsPerBlock * 32;
        Gaussian noise(5);
        // A remainder shorter than a whole block at the end of a file is left out, as it cannot be
        // encoded.
        for (size_t at = 0; at + blockBytes <= all.size(); at += blockBytes) {
            const std::vector<uint8_t> sent(all.begin() + static_cast<long>(at),
                                            all.begin() + static_cast<long>(at + blockBytes));
            // The truth file supplies only the bytes; the soft bits are made by the encoder above,
            // with moderate noise so that the decoder has errors to correct.
            const std::vector<int8_t> soft = NoisySoft(EncodeFicBlock(sent), 0.5, 30.0, noise);
            uint8_t fibs[128];
            ASSERT_EQ(radio::DecodeFicBlock(decoder, soft.data(), static_cast<int>(soft.size()), fibs),
                      static_cast<int>(file.fibsPerBlock));
            ASSERT_EQ(std::memcmp(fibs, sent.data(), blockBytes), 0) << file.name << " at byte " << at;
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "no basic.fic or mode3.fic in " << ENSCAN_SHARED_RADIO_DIR;
}

} // namespace
