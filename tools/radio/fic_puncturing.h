// De-puncturing of an FIC block: the received code bits back into their
// places in the rate-1/4 mother code, erasures (0) where bits were deleted.
#pragma once

#include <cstdint>

namespace radio {

// Information bits of one FIC block for a block of blockBits code bits:
// 768 for 2304, 1024 for 3072, 0 for any other size.
int FicInformationBits(int blockBits);

// soft: blockBits values (2304 or 3072). motherCode: 4 * (information bits
// + 6) values written. False (nothing written) for another block size.
bool DepunctureFicBlock(const int8_t *soft, int blockBits, int8_t *motherCode);

} // namespace radio
