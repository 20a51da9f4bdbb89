// F from the congruential permutation Pi(i) = 13 Pi(i-1) + N/4 - 1 mod N, keeping the active carriers.
#include "radio/frequency_interleaver.h"

namespace radio {

void BuildFrequencyInterleaver(const ModeParams& mode, int* carriers) {
  const int n = mode.fftSize;
  const int low = (n - mode.carriers) / 2, high = (n + mode.carriers) / 2;
  int pi = 0, kept = 0;
  for (int i = 1; i < n && kept < mode.carriers; ++i) {
    pi = (13 * pi + n / 4 - 1) % n;
    if (pi < low || pi > high || pi == n / 2) continue;
    carriers[kept++] = pi - n / 2;
  }
}

}  // namespace radio
