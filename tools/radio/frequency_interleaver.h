// The frequency interleaver of EN 300 401: which carrier carries QPSK value n of a symbol.
#pragma once

#include "radio/mode_params.h"

namespace radio {

// carriers[n] = F(n), a carrier index in -K/2..K/2 (never 0), for n = 0..K-1.
void BuildFrequencyInterleaver(const ModeParams& mode, int* carriers);

}  // namespace radio
