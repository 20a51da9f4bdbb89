// A FIC recording whose ensemble changes while it plays, for the watch
// tests and the README example: 192 s of mode I (3 FIBs every 24 ms), every
// piece of information repeated within 16 FIBs, and these changes at these
// FIBs (time = FIB x 8 ms after 16:00:00 UTC on 2026-12-22):
//    6500 (52 s)   service 0xD304 "Pop Up Radio" and its sub-channel 4 come on air
//    8000 (64 s)   0xD303 label "Jazz Lounge" -> "Jazz Nights"; 0xD301
//                  programme type News (static) -> Sport (dynamic); the
//                  ensemble's local time offset +01:00 -> +02:00; a road
//                  traffic announcement starts on cluster 1 (sub-channel 2)
//    9500 (76 s)   0xD301's audio moves from sub-channel 1 to the new sub-channel 5
//   11000 (88 s)   the announcement on cluster 1 ends: its flags go to 0, and
//                  from 13500 on the cluster's switching is no longer sent
//   12500 (100 s)  service 0xD304 and its sub-channel 4 go off air
// A change applies from the first repetition that starts at or after its FIB.
// The changes are far enough apart for a watch of 1000-FIB runs in fast
// pace (a run every 1000 to 2040 FIBs) to see each on its own, and the
// first of them comes after three such runs.
#pragma once

#include <cstdint>
#include <vector>

namespace changing_recording {

constexpr uint64_t kFibs = 24000;
constexpr uint64_t kServiceAddedFib = 6500;
constexpr uint64_t kChangesFib = 8000;
constexpr uint64_t kMoveFib = 9500;
constexpr uint64_t kAnnouncementEndFib = 11000;
constexpr uint64_t kAnnouncementUnlistedFib = 13500;
constexpr uint64_t kServiceGoneFib = 12500;
constexpr uint32_t kStartMjd = 61396;              // 2026-12-22
constexpr uint64_t kStartMs = 16ull * 3600 * 1000; // 16:00:00.000 UTC
constexpr uint64_t kMsPerFib = 8;                  // 24 ms per frame of 3 FIBs

// The longest stretch of FIBs in which every item is repeated at least once.
constexpr uint64_t kRepetitionFibs = 16;

// The recording's bytes: kFibs FIBs of 32 bytes, each with a good CRC.
std::vector<uint8_t> Build();

} // namespace changing_recording
