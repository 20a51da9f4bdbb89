// The FIB CRC: CRC-16 with generator x^16 + x^12 + x^5 + 1, register preset
// to all ones, bits taken most significant first over bytes 0-29; bytes
// 30-31 carry the ones' complement of the register, high byte first.
#include <array>

#include "decoder/fib.h"

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr uint16_t kPreset = 0xFFFF;
constexpr uint32_t kFIBDataBytes = 30;

// kCrcTables[0][b]: the register after shifting the eight bits of b, high
// bit first, through a zero register. kCrcTables[k][b]: the same followed by
// k zero bytes. Four bytes then cost four independent lookups instead of a
// chain of 32 register steps (slicing by four).
using CrcTables = std::array<std::array<uint16_t, 256>, 4>;

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t r = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : r << 1);
        t[0][b] = r;
    }
    for (unsigned k = 1; k < 4; ++k)
        for (unsigned b = 0; b < 256; ++b) {
            const uint16_t prev = t[k - 1][b];
            t[k][b] = static_cast<uint16_t>((prev << 8) ^ t[0][prev >> 8]);
        }
    return t;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

inline uint16_t CrcByte(uint16_t r, uint8_t byte) {
    return static_cast<uint16_t>((r << 8) ^ kCrcTables[0][(r >> 8) ^ byte]);
}

// Four bytes at once: the register only meets the first two of them.
inline uint16_t CrcFourBytes(uint16_t r, const uint8_t *p) {
    return static_cast<uint16_t>(kCrcTables[3][(r >> 8) ^ p[0]] ^ kCrcTables[2][(r & 0xFF) ^ p[1]] ^
                                 kCrcTables[1][p[2]] ^ kCrcTables[0][p[3]]);
}

} // namespace

uint16_t FIBCrcRegister(const uint8_t *bytes, uint32_t n) {
    uint16_t r = kPreset;
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) r = CrcFourBytes(r, bytes + i);
    for (; i < n; ++i) r = CrcByte(r, bytes[i]);
    return r;
}

uint8_t CheckFIBCrc(const uint8_t *fib, uint32_t *crcHistory) {
    const uint16_t expected = static_cast<uint16_t>(~FIBCrcRegister(fib, kFIBDataBytes));
    const bool good = fib[30] == (expected >> 8) && fib[31] == (expected & 0xFF);
    *crcHistory = (*crcHistory << 1) | (good ? 1u : 0u);
    return good ? 0 : 1;
}

void FIBStoreCrc(uint8_t *fib) {
    const uint16_t crc = static_cast<uint16_t>(~FIBCrcRegister(fib, kFIBDataBytes));
    fib[30] = static_cast<uint8_t>(crc >> 8);
    fib[31] = static_cast<uint8_t>(crc);
}
