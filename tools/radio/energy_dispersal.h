// Energy dispersal of the FIC: the PRBS x^9 + x^5 + 1 (all ones at the
// start of every FIC block) that the transmitter XORs onto the FIBs.
#pragma once

#include <cstdint>

namespace radio {

// The PRBS's first 128 bytes (the longest FIC block's 4 FIBs), MSB first:
// 07 BE 2E 64 12 9D A3 CF ...
const uint8_t *EnergyDispersalBytes();
constexpr int kEnergyDispersalBytes = 128;

// XORs the PRBS from its start onto count bytes (count <= 128).
void RemoveEnergyDispersal(uint8_t *bytes, int count);

} // namespace radio
