// The four DAB transmission modes' frame and symbol dimensions (EN 300 401), in samples at 2.048 MS/s.
#pragma once

namespace radio {

constexpr double kSampleRate = 2048000.0;

struct ModeParams {
  int mode;            // 1..4
  int frameLength;     // Tf
  int nullLength;      // Tnull
  int symbols;         // L: phase reference + data symbols, the null not counted
  int fftSize;         // Tu = N
  int guard;           // Tg
  int symbolLength;    // Ts = Tu + Tg
  int carriers;        // K
  int ficSymbols;      // data symbols l = 2 .. ficSymbols + 1 carry the FIC
  int cifsPerFrame;    // FIC blocks per frame
  int ficBlockBits;    // soft bits per FIC block
  int fibsPerCif;      // FIBs per FIC block
  double carrierSpacingHz() const { return kSampleRate / fftSize; }
  int bitsPerSymbol() const { return 2 * carriers; }
  int fibsPerFrame() const { return cifsPerFrame * fibsPerCif; }
};

// mode 1..4; any other value answers nullptr.
const ModeParams* ModeParamsFor(int mode);

}  // namespace radio
