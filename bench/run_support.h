// Whole parse runs through the exported functions, with FIBs handed to
// FICDataCallback directly on the benchmark's thread, as the driver's
// delivery thread would: either as fast as the ring takes them or at
// broadcast pace (three FIBs every 24 ms). The trace is dropped and the
// label lines of standard output go to the null device while a run lasts.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// ENSCAN_Initialize once per process (DEMODLIB.dll is the simulated
// driver, which the benchmark binary links). True when initialised.
bool InitializeOnce();

struct FastRun {
    bool complete;        // ENSCAN_GetMCI answered 1
    double seconds;       // ENSCAN_StartFICParse to ENSCAN_GetMCI answering 1
    double startupSeconds; // ENSCAN_StartFICParse to the first FIB decoded
    double decodeSeconds; // first FIB decoded to ENSCAN_GetMCI answering 1
    uint32_t decodedFibs; // FIBs decoded in decodeSeconds
    unsigned services;    // services in the completed MCI
};

// One run of count FIBs (ENSCAN_SetFICParseCnt), the stream repeated as
// often as needed, delivered in chunks of chunkFibs whenever the ring has
// room for a whole chunk, so it never overruns. Ends with
// ENSCAN_StopFICParse.
FastRun RunAtRingSpeed(const std::vector<uint8_t> &fic, uint16_t count, uint32_t chunkFibs);

struct PacedRun {
    bool complete;
    double latencySeconds; // delivery of the last needed FIB to ENSCAN_GetMCI answering 1
};

// One run of count FIBs at broadcast pace, the first delivery offsetMs
// after ENSCAN_StartFICParse. Ends with ENSCAN_StopFICParse.
PacedRun RunAtBroadcastPace(const std::vector<uint8_t> &fic, uint16_t count, unsigned offsetMs);

} // namespace bench
