// The FIC ring: a 32768-byte byte ring between the driver's delivery
// thread (the writer) and the parse worker (the reader, one FIB at a time).
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t kFICRingCapacity = 32768;
constexpr uint32_t kFIBSize = 32;

struct FICRingControl {
    uint8_t *Begin;    // storage, kFICRingCapacity bytes
    uint8_t *ReadPtr;  // next byte to read
    uint8_t *WritePtr; // next byte to write
    uint8_t *LastByte; // Begin + kFICRingCapacity - 1
    uint32_t Capacity; // kFICRingCapacity
    PlatformLock Lock; // guards ReadPtr, WritePtr and the storage
};

// Null while no ring exists.
extern FICRingControl *FICRing;

// Results of ReadFICRingBuffer.
enum : uint8_t {
    kRingReadFIB = 1,      // one FIB copied
    kRingReadEmpty = 2,    // nothing buffered
    kRingReadNoRing = 3,   // no ring
    kRingReadPartial = 4,  // 1 to 31 bytes buffered
};

bool CreateFICRingBuffer();
bool DestroyRingBuffer();
bool ResetFICRingBuffer();
// 1: written; 0: refused (no ring, or more than kFICRingCapacity bytes).
int WriteFICRingBuffer(const uint8_t *bytes, uint32_t count);
uint8_t ReadFICRingBuffer(uint8_t *destination);

// Bytes buffered now (takes the lock); for tests and invariant checks.
uint32_t FICRingBuffered();
