// STUB: replaced by the byte-path work.
#include "decoder/fib.h"
void ParseFIB(const uint8_t *) {}
void ParseFIG(const uint8_t *, uint8_t, uint8_t) {}
void SetFigDispatchObserver(FigDispatchObserver) {}
