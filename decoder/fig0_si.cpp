// STUB: replaced by the decoder work.
#include "decoder/fig_decoders.h"

void DecodeFIG0_9(FigView, uint8_t) {}
void DecodeFIG0_10(FigView, uint8_t) {}
void DecodeFIG0_13(FigView, uint8_t) {}
void DecodeFIG0_16(FigView, uint8_t) {}
void DecodeFIG0_17(FigView, uint8_t) {}
void DecodeFIG0_18(FigView, uint8_t) {}
void DecodeFIG0_19(FigView, uint8_t) {}
void DecodeFIG0_31(FigView, uint8_t) {}
