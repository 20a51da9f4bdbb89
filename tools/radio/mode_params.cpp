// The table of the four transmission modes.
#include "radio/mode_params.h"

namespace radio {

namespace {
constexpr ModeParams kModes[4] = {
    {1, 196608, 2656, 76, 2048, 504, 2552, 1536, 3, 4, 2304, 3},
    {2, 49152, 664, 76, 512, 126, 638, 384, 3, 1, 2304, 3},
    {3, 49152, 345, 153, 256, 63, 319, 192, 8, 1, 3072, 4},
    {4, 98304, 1328, 76, 1024, 252, 1276, 768, 3, 2, 2304, 3},
};
// Tf = Tnull + L Ts and the FIC symbols hold exactly the frame's FIC blocks.
constexpr bool Consistent(const ModeParams& m) {
  return m.frameLength == m.nullLength + m.symbols * m.symbolLength && m.symbolLength == m.fftSize + m.guard &&
         m.ficSymbols * 2 * m.carriers == m.cifsPerFrame * m.ficBlockBits;
}
static_assert(Consistent(kModes[0]) && Consistent(kModes[1]) && Consistent(kModes[2]) && Consistent(kModes[3]));
}  // namespace

const ModeParams* ModeParamsFor(int mode) {
  if (mode < 1 || mode > 4) return nullptr;
  return &kModes[mode - 1];
}

}  // namespace radio
