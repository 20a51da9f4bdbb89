// STUB: replaced by the decoder work.
#include "decoder/fig_decoders.h"

void DecodeFIG1_0(FigView, uint8_t) {}
void DecodeFIG1_1(FigView, uint8_t) {}
void DecodeFIG1_4(FigView, uint8_t) {}
void DecodeFIG1_5(FigView, uint8_t) {}
