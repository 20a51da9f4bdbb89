// Where the sub-channels lie in the Main Service Channel: the capacity
// units (CUs) they take of the 864 of a CIF (EN 300 401 clause 6.2.1),
// the free ranges between them, and sub-channels that overlap or reach
// past the last CU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <enscan.h>

constexpr unsigned kCapacityUnits = 864; // CUs of one Common Interleaved Frame

// CUs first to last, both included.
struct CuRange {
    unsigned first = 0;
    unsigned last = 0;
    unsigned Size() const { return last - first + 1; }
};

struct PlacedSubChannel {
    uint8_t subChId = 0;
    unsigned start = 0;     // start address (0-1023 as signalled)
    unsigned size = 0;      // CUs; 0 when the organisation gives no size
    unsigned beyondEnd = 0; // CUs past CU 863
    std::string protection; // as DescribeProtection gives it
    std::optional<unsigned> bitrateKbps;
};

struct CuOverlap {
    uint8_t first = 0;  // the sub-channel that starts first (or has the lower SubChId at the same start)
    uint8_t second = 0;
    CuRange range;
};

struct CapacityMap {
    unsigned total = kCapacityUnits;
    unsigned used = 0; // CUs 0-863 that at least one sub-channel takes
    std::vector<PlacedSubChannel> subChannels; // by start address, then SubChId
    std::vector<CuRange> freeRanges;           // within CUs 0-863, in address order
    std::vector<CuOverlap> overlaps;           // every pair that shares CUs, in the order of subChannels
    std::vector<uint8_t> unplaced;             // sub-channels in use whose organisation was not received

    unsigned Free() const { return total - used; }
};

// The map of the sub-channels that the services' components use, with
// the organisation as SubChannelDirectory finds it. FIG 0/1 reaches the
// records only through components, so a sub-channel that no component
// names is not known and counts as free.
CapacityMap MapCapacity(const MCI &mci);
