// The phase reference symbol: the quarter turn of every carrier, and the symbol laid out in FFT bins.
#pragma once

#include <complex>

#include "radio/mode_params.h"

namespace radio {

// q_k in 0..3 for an active carrier k (-K/2..-1, 1..K/2): the PRS carries j^q_k there. -1 otherwise.
int PrsQuarterTurns(const ModeParams& mode, int carrier);

// bins[k mod N] = j^q_k on the active carriers, 0 on the others (DC included); bins holds N values.
void BuildPhaseReference(const ModeParams& mode, std::complex<float>* bins);

}  // namespace radio
