// STUB: replaced by the decoder work.
#include "decoder/fig_decoders.h"

void DecodeFIG0_0(FigView, uint8_t) {}
void DecodeFIG0_1(FigView, uint8_t) {}
void DecodeFIG0_2(FigView, uint8_t) {}
void DecodeFIG0_3(FigView, uint8_t) {}
void DecodeFIG0_5(FigView, uint8_t) {}
void DecodeFIG0_8(FigView, uint8_t) {}
void DecodeFIG0_14(FigView, uint8_t) {}
