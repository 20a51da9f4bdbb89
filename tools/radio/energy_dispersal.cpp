// The FIC's energy dispersal PRBS, computed once at compile time.
#include "radio/energy_dispersal.h"

namespace radio {
namespace {

struct PrbsBytes {
    uint8_t bytes[kEnergyDispersalBytes];
};

constexpr PrbsBytes MakePrbs() {
    PrbsBytes p{};
    unsigned reg = 0x1FF; // stage 1 in bit 0 ... stage 9 in bit 8, all ones
    for (int i = 0; i < kEnergyDispersalBytes * 8; ++i) {
        const unsigned bit = ((reg >> 8) ^ (reg >> 4)) & 1u; // stage 9 XOR stage 5
        reg = ((reg << 1) | bit) & 0x1FF;
        p.bytes[i / 8] = static_cast<uint8_t>(p.bytes[i / 8] | bit << (7 - i % 8));
    }
    return p;
}

constexpr PrbsBytes kPrbs = MakePrbs();
static_assert(kPrbs.bytes[0] == 0x07 && kPrbs.bytes[1] == 0xBE && kPrbs.bytes[2] == 0x2E && kPrbs.bytes[3] == 0x64);

} // namespace

const uint8_t *EnergyDispersalBytes() { return kPrbs.bytes; }

void RemoveEnergyDispersal(uint8_t *bytes, int count) {
    for (int i = 0; i < count && i < kEnergyDispersalBytes; ++i) bytes[i] ^= kPrbs.bytes[i];
}

} // namespace radio
