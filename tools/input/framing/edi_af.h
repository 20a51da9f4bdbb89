// One EDI AF packet (ETSI TS 102 821 clause 6) carrying DETI TAG items
// (ETSI TS 102 693): checks the packet and takes the FIC out of its deti
// item. Everything else in the packet (the est items, unknown items) is
// skipped by its length.
#pragma once

#include <cstddef>
#include <cstdint>

// The AF header: "AF", LEN (4), SEQ (2), AR (1), PT (1).
constexpr size_t kAfHeaderSize = 10;
constexpr size_t kAfCrcSize = 2;
// The largest payload taken for real. An ETI frame's whole content is
// under 7 kB; a LEN far beyond it is noise, and a reader never waits for
// (or holds) more than this.
constexpr size_t kAfMaxPayload = 65536;

enum class AfResult { kFic, kNoFic, kNeedMore, kBad };

struct EdiFic {
    int transmissionMode; // 1-4 (MID 0 = mode IV)
    uint32_t fibCount;    // 3, or 4 in mode III
    uint8_t fic[128];     // fibCount * 32 bytes used
};

// Examines the AF packet at the start of bytes[0..size). kNeedMore: the
// header or the packet is incomplete (*packetSize = whole size when the
// header is known, else 0); kBad: not an AF packet, or LEN impossible, or
// CRC wrong, or the TAG items malformed (*packetSize = bytes to skip, at
// least 1); kFic: a good packet whose deti carries the FIC (copied to
// *fic); kNoFic: a good packet without FIC.
//
// Packets without CRC (CF 0) are taken as bad: without it a packet cannot
// be told from noise. A good packet of another type than TAG items, or
// whose *ptr names another protocol than DETI, is kNoFic.
AfResult ParseAfPacket(const uint8_t *bytes, size_t size, size_t *packetSize, EdiFic *fic);

// True when bytes[0..size) start with an AF header whose packet (by its
// LEN) lies within them and whose CRC is wrong: a packet damaged on the
// way, as the link statistics count it.
bool AfCrcWrong(const uint8_t *bytes, size_t size);
