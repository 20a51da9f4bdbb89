// A census of the FIGs in the FIBs of a run, read by the tool itself (the
// library keeps no count): every FIG type and extension seen, how often,
// how far apart its repetitions came, and whether the library decodes it;
// and the announcement switching (FIG 0/19) of every cluster, those no
// service lists in FIG 0/18 included, which the library's records cannot
// hold.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct FigKind {
    uint8_t type = 0;
    int extension = -1; // -1: the type has no extension field (or the FIG has no data)
    bool operator<(const FigKind &o) const { return type != o.type ? type < o.type : extension < o.extension; }
};

struct FigTally {
    uint64_t count = 0;        // FIGs of the kind
    uint64_t fibs = 0;         // FIBs that carried at least one
    uint64_t lastFib = 0;      // position of the last such FIB
    uint64_t intervalSum = 0;  // FIBs between successive such FIBs, summed
    uint64_t longestInterval = 0;
};

// The latest FIG 0/19 entry of a cluster.
struct ClusterSwitch {
    uint16_t aswFlags = 0;
    bool newFlag = false;
    bool regionFlag = false;
    uint8_t subChId = 0;
    uint8_t regionId = 0;
};

class FigCensus {
public:
    // One FIB of 32 bytes as delivered; those with a bad CRC are counted
    // and not read.
    void AddFib(const uint8_t *fib);

    uint64_t Fibs() const { return fibs_; }
    uint64_t CrcFailures() const { return crcFailures_; }
    const std::map<FigKind, FigTally> &Tallies() const { return tallies_; }
    const std::map<uint8_t, ClusterSwitch> &Clusters() const { return clusters_; }

private:
    void AddFig(const uint8_t *data, uint8_t type, uint8_t len);
    void AddSwitching(const uint8_t *data, uint8_t len);

    uint64_t fibs_ = 0;
    uint64_t crcFailures_ = 0;
    std::map<FigKind, FigTally> tallies_;
    std::map<uint8_t, ClusterSwitch> clusters_;
    std::vector<FigKind> inThisFib_;
};

// The clusters FIG 0/19 switched that no service of the MCI lists in its
// FIG 0/18 announcement support (whose switching the records therefore do
// not hold), by cluster id.
struct MCI;
std::map<uint8_t, ClusterSwitch> UnlistedClusters(const MCI &mci, const FigCensus &census);

// Whether the library decodes FIGs of the kind into its records.
bool LibraryDecodes(const FigKind &kind);

// "0/7", "2/4", "7" (a type without an extension).
std::string FigKindName(const FigKind &kind);

// Milliseconds per FIB of a stream: 24 ms per ETI frame, which carries 3
// FIBs (4 in transmission mode III).
double MillisecondsPerFib(int transmissionMode);
