// FIC de-puncturing (EN 300 401 rate 1/3 FIC): the mother code in blocks of
// 128 bits, each under one 32-bit vector applied four times (PI_16 keeps 24
// of 32, PI_15 keeps 23), then 24 tail bits of which 12 are kept.
#include "radio/fic_puncturing.h"

#include <cstring>

namespace radio {
namespace {

// Bit 31 is the first of the 32 code bits a vector covers; 1 = kept.
constexpr uint32_t kPi16 = 0xEEEEEEEEu; // 1110 1110 ... 1110
constexpr uint32_t kPi15 = 0xEEEEEEECu; // 1110 ... 1110 1100
constexpr uint32_t kTail = 0xCCCCCCu;   // 24 bits: 1100 1100 ... 1100
constexpr int kPi15Blocks = 3;

} // namespace

int FicInformationBits(int blockBits) {
    if (blockBits == 2304) return 768;
    if (blockBits == 3072) return 1024;
    return 0;
}

bool DepunctureFicBlock(const int8_t *soft, int blockBits, int8_t *motherCode) {
    const int infoBits = FicInformationBits(blockBits);
    if (infoBits == 0) return false;
    const int blocks = infoBits * 4 / 128;
    std::memset(motherCode, 0, static_cast<size_t>(4 * (infoBits + 6)));
    int in = 0;
    int out = 0;
    for (int block = 0; block < blocks; ++block) {
        const uint32_t vector = block < blocks - kPi15Blocks ? kPi16 : kPi15;
        for (int i = 0; i < 128; ++i, ++out) {
            if (vector >> (31 - (i & 31)) & 1u) motherCode[out] = soft[in++];
        }
    }
    for (int i = 0; i < 24; ++i, ++out) {
        if (kTail >> (23 - i) & 1u) motherCode[out] = soft[in++];
    }
    return in == blockBits;
}

} // namespace radio
