// The FIC ring: the driver's delivery thread writes whatever it is handed,
// the parse worker takes one FIB at a time. The writer is never refused for
// lack of room; when it reaches unread bytes the oldest ones are given up.
#include "acquisition/fic_ring.h"

#include <cstring>

#include "database/db_alloc.h"
#include "trace/debug_trace.h"

FICRingControl *FICRing = nullptr;

namespace {

uint32_t OffsetOf(const FICRingControl *ring, const uint8_t *p) {
    return static_cast<uint32_t>(p - ring->Begin);
}

static_assert((kFICRingCapacity & (kFICRingCapacity - 1)) == 0, "the modulo below is a mask");

// Bytes from ReadPtr up to WritePtr, going forward; the caller holds the lock.
uint32_t BufferedLocked(const FICRingControl *ring) {
    return (OffsetOf(ring, ring->WritePtr) - OffsetOf(ring, ring->ReadPtr)) & (kFICRingCapacity - 1);
}

// Where the reader resumes after an overrun. Giving up only the byte at the
// write end would leave every later read straddling two FIBs; giving up the
// whole oldest FIB instead keeps reads on FIB boundaries. So the reader moves
// to the first 32-byte boundary strictly after the write end (write end + 32
// when deliveries are whole FIBs), and to Begin past the last boundary.
uint8_t *ReadPtrAfterOverrun(const FICRingControl *ring, const uint8_t *writeEnd) {
    const uint32_t next = (OffsetOf(ring, writeEnd) / kFIBSize + 1) * kFIBSize;
    return next >= ring->Capacity ? ring->Begin : ring->Begin + next;
}

} // namespace

// Both blocks come from DbAlloc, the allocation seam of FIC_Init, so tests
// can make either fail.
bool CreateFICRingBuffer() {
    // A ring that exists is kept: replacing it would leak it, and a
    // delivery may be inside it.
    if (FICRing) return true;
    auto *ring = static_cast<FICRingControl *>(DbAlloc(sizeof(FICRingControl)));
    if (!ring) return false;
    ring->Capacity = kFICRingCapacity;
    ring->Begin = static_cast<uint8_t *>(DbAlloc(kFICRingCapacity));
    if (!ring->Begin) {
        DbFree(ring);
        return false;
    }
    ring->WritePtr = ring->Begin;
    ring->ReadPtr = ring->Begin;
    ring->LastByte = ring->Begin + (kFICRingCapacity - 1);
    PlatformLockInit(&ring->Lock);
    FICRing = ring;
    return true;
}

bool DestroyRingBuffer() {
    FICRingControl *ring = FICRing;
    if (ring) {
        PlatformLockDelete(&ring->Lock);
        DbFree(ring->Begin);
        ring->Begin = nullptr;
        DbFree(ring);
        FICRing = nullptr;
    }
    return true;
}

bool ResetFICRingBuffer() {
    FICRingControl *ring = FICRing;
    if (!ring) return false;
    DebugTrace(" ***** ResetFICRingBuffer ***** \n");
    PlatformLockEnter(&ring->Lock);
    std::memset(ring->Begin, 0, ring->Capacity);
    ring->WritePtr = ring->Begin;
    ring->ReadPtr = ring->Begin;
    PlatformLockLeave(&ring->Lock);
    return true;
}

int WriteFICRingBuffer(const uint8_t *bytes, uint32_t count) {
    FICRingControl *ring = FICRing;
    if (!ring || count > ring->Capacity) return 0;
    // Nothing to copy and no pointer moves; bytes may then be null.
    if (count == 0) return 1;

    PlatformLockEnter(&ring->Lock);
    uint8_t *const old = ring->WritePtr;
    const uint32_t room = static_cast<uint32_t>(ring->LastByte - old) + 1;
    uint8_t *next;
    bool wrapped;
    if (count <= room) {
        std::memcpy(old, bytes, count);
        next = old + count;
        wrapped = next > ring->LastByte; // ended exactly on the last byte
        if (wrapped) next = ring->Begin;
    } else {
        std::memcpy(old, bytes, room);
        std::memcpy(ring->Begin, bytes + room, count - room);
        next = ring->Begin + (count - room);
        wrapped = true;
    }
    ring->WritePtr = next;

    // The write reached unread bytes when ReadPtr lies after old and up to
    // next included; ReadPtr equal to next would make the ring look empty.
    uint8_t *const read = ring->ReadPtr;
    const bool overrun = wrapped ? (read <= next || read > old) : (read > old && read <= next);
    if (overrun) ring->ReadPtr = ReadPtrAfterOverrun(ring, next);
    PlatformLockLeave(&ring->Lock);
    return 1;
}

uint8_t ReadFICRingBuffer(uint8_t *destination) {
    FICRingControl *ring = FICRing;
    if (!ring) return kRingReadNoRing;

    PlatformLockEnter(&ring->Lock);
    uint8_t *const read = ring->ReadPtr;
    if (read == ring->WritePtr) {
        PlatformLockLeave(&ring->Lock);
        return kRingReadEmpty;
    }
    if (BufferedLocked(ring) < kFIBSize) {
        PlatformLockLeave(&ring->Lock);
        return kRingReadPartial;
    }
    const uint32_t tail = static_cast<uint32_t>(ring->LastByte - read) + 1;
    if (tail >= kFIBSize) {
        std::memcpy(destination, read, kFIBSize);
        ring->ReadPtr = tail == kFIBSize ? ring->Begin : read + kFIBSize;
    } else {
        std::memcpy(destination, read, tail);
        std::memcpy(destination + tail, ring->Begin, kFIBSize - tail);
        ring->ReadPtr = ring->Begin + (kFIBSize - tail);
    }
    PlatformLockLeave(&ring->Lock);
    return kRingReadFIB;
}

uint32_t FICRingBuffered() {
    FICRingControl *ring = FICRing;
    if (!ring) return 0;
    PlatformLockEnter(&ring->Lock);
    const uint32_t buffered = BufferedLocked(ring);
    PlatformLockLeave(&ring->Lock);
    return buffered;
}
