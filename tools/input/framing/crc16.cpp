/*
 * Computes the CRC a byte at a time from a 256-entry table built at compile time, so nothing needs
 * initialising before the first call.
 */
#include "framing/crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        uint16_t reg = static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            reg = static_cast<uint16_t>((reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1);
        table[byte] = reg;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

} // namespace

uint16_t Crc16Ccitt(const uint8_t *bytes, size_t size) {
    uint16_t reg = 0xFFFF;
    for (size_t i = 0; i < size; ++i)
        reg = static_cast<uint16_t>((reg << 8) ^ kTable[((reg >> 8) ^ bytes[i]) & 0xFF]);
    return static_cast<uint16_t>(~reg);
}

// Reads bytes[size] and bytes[size + 1] too, so the caller must hold size + 2 bytes.
bool Crc16Follows(const uint8_t *bytes, size_t size) {
    const uint16_t stored = static_cast<uint16_t>(bytes[size] << 8 | bytes[size + 1]);
    return Crc16Ccitt(bytes, size) == stored;
}
