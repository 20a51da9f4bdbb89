// STUB: replaced by the byte-path work.
#include "acquisition/fic_ring.h"
FICRingControl *FICRing = nullptr;
bool CreateFICRingBuffer() { return false; }
bool DestroyRingBuffer() { return true; }
bool ResetFICRingBuffer() { return false; }
int WriteFICRingBuffer(const uint8_t *, uint32_t) { return 0; }
uint8_t ReadFICRingBuffer(uint8_t *) { return kRingReadNoRing; }
uint32_t FICRingBuffered() { return 0; }
