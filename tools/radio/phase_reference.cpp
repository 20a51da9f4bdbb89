// The PRS phases of EN 300 401: q_k = h[i][k - k'] + n, with (i, n) per group of 32 carriers.
#include "radio/phase_reference.h"

#include <cstdint>

namespace radio {

namespace {

// Rows repeat after 16 entries.
constexpr uint8_t kH[4][16] = {
    {0, 2, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 2, 2, 1, 1},
    {0, 3, 2, 3, 0, 1, 3, 0, 2, 1, 2, 3, 2, 3, 3, 0},
    {0, 0, 0, 2, 0, 2, 1, 3, 2, 2, 0, 2, 2, 0, 1, 3},
    {0, 1, 2, 1, 0, 3, 3, 2, 2, 3, 2, 1, 2, 1, 3, 2},
};

// n of each 32-carrier group in increasing k: the negative half then the positive half.
constexpr uint8_t kN1[48] = {1, 2, 0, 1, 3, 2, 2, 3, 2, 1, 2, 3, 1, 2, 3, 3, 2, 2, 2, 1, 1, 3, 1, 2,
                             3, 1, 1, 1, 2, 2, 1, 0, 2, 2, 3, 3, 0, 2, 1, 3, 3, 3, 3, 0, 3, 0, 1, 1};
constexpr uint8_t kN2[12] = {2, 3, 2, 2, 1, 2, 0, 2, 2, 1, 0, 3};
constexpr uint8_t kN3[6] = {2, 3, 0, 2, 2, 2};
constexpr uint8_t kN4[24] = {0, 1, 1, 2, 2, 2, 0, 3, 3, 1, 3, 2, 0, 1, 0, 2, 0, 1, 2, 2, 2, 1, 3, 0};
// i of the positive half's first group; it counts down from there, and up from 0 in the negative half.
constexpr int kPositiveFirstI[4] = {0, 2, 3, 0};

const uint8_t* GroupN(int mode) {
  switch (mode) {
    case 1: return kN1;
    case 2: return kN2;
    case 3: return kN3;
    default: return kN4;
  }
}

}  // namespace

int PrsQuarterTurns(const ModeParams& mode, int carrier) {
  const int half = mode.carriers / 2;
  if (carrier == 0 || carrier < -half || carrier > half) return -1;
  const int groupsPerHalf = half / 32;
  int group, offset, i;
  if (carrier < 0) {
    const int fromEdge = carrier + half;
    group = fromEdge / 32;
    offset = fromEdge % 32;
    i = group % 4;
  } else {
    const int fromOne = carrier - 1;
    group = fromOne / 32;
    offset = fromOne % 32;
    i = ((kPositiveFirstI[mode.mode - 1] - group) % 4 + 4) % 4;
    group += groupsPerHalf;
  }
  return (kH[i][offset % 16] + GroupN(mode.mode)[group]) % 4;
}

void BuildPhaseReference(const ModeParams& mode, std::complex<float>* bins) {
  const int n = mode.fftSize;
  for (int b = 0; b < n; ++b) bins[b] = 0.0f;
  static constexpr float kRe[4] = {1, 0, -1, 0};
  static constexpr float kIm[4] = {0, 1, 0, -1};
  const int half = mode.carriers / 2;
  for (int k = -half; k <= half; ++k) {
    const int q = PrsQuarterTurns(mode, k);
    if (q < 0) continue;
    bins[(k + n) % n] = {kRe[q], kIm[q]};
  }
}

}  // namespace radio
