// STUB: replaced by the byte-path work.
#include "decoder/fib.h"
uint8_t CheckFIBCrc(const uint8_t *, uint32_t *h) { *h <<= 1; return 1; }
uint16_t FIBCrcRegister(const uint8_t *, uint32_t) { return 0; }
void FIBStoreCrc(uint8_t *) {}
