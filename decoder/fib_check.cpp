// The FIB CRC: CRC-16 with generator x^16 + x^12 + x^5 + 1, register preset
// to all ones, bits taken most significant first over bytes 0-29; bytes
// 30-31 carry the ones' complement of the register, high byte first.
#include <array>

#include "decoder/fib.h"

namespace {

constexpr uint16_t kPolynomial = 0x1021;
constexpr uint16_t kPreset = 0xFFFF;
constexpr uint32_t kFIBDataBytes = 30;

// Entry b: the register after shifting the eight bits of b, high bit
// first, through a zero register. One lookup per byte instead of eight
// register steps.
constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        uint16_t r = static_cast<uint16_t>(b << 8);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 0x8000) ? (r << 1) ^ kPolynomial : r << 1);
        table[b] = r;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

inline uint16_t CrcStep(uint16_t r, uint8_t byte) {
    return static_cast<uint16_t>((r << 8) ^ kCrcTable[(r >> 8) ^ byte]);
}

} // namespace

uint16_t FIBCrcRegister(const uint8_t *bytes, uint32_t n) {
    uint16_t r = kPreset;
    for (uint32_t i = 0; i < n; ++i) r = CrcStep(r, bytes[i]);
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
