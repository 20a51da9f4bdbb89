#include "fig_census.h"

#include <algorithm>

#include <enscan.h>

#include "mci_view.h"

namespace {

constexpr unsigned kFibDataBytes = 30;
constexpr uint8_t kEndMarker = 0xFF;

// The FIB CRC (CRC-16-CCITT, initial value and final complement) over the
// 30 data bytes, against bytes 30-31.
bool CrcGood(const uint8_t *fib) {
    uint16_t crc = 0xFFFF;
    for (unsigned i = 0; i < kFibDataBytes; ++i) {
        crc ^= static_cast<uint16_t>(fib[i] << 8);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    crc = static_cast<uint16_t>(~crc);
    return fib[30] == (crc >> 8) && fib[31] == (crc & 0xFF);
}

// Types whose first data byte ends in an extension: 0 (5 bits), 1, 2 and
// 5 (3 bits).
int ExtensionOf(uint8_t type, const uint8_t *data, uint8_t len) {
    if (len == 0) return -1;
    if (type == 0) return data[0] & 0x1F;
    if (type == 1 || type == 2 || type == 5) return data[0] & 0x07;
    return -1;
}

} // namespace

void FigCensus::AddFib(const uint8_t *fib) {
    const uint64_t position = fibs_++;
    if (!CrcGood(fib)) {
        ++crcFailures_;
        return;
    }
    inThisFib_.clear();
    for (unsigned i = 0; i < kFibDataBytes - 1 && fib[i] != kEndMarker;) {
        const uint8_t header = fib[i];
        const uint8_t type = header >> 5;
        uint8_t len = header & 0x1F;
        const unsigned room = kFibDataBytes - 1 - i; // bytes after the header
        if (len > room) len = static_cast<uint8_t>(room); // cut off by the end of the FIB
        AddFig(fib + i + 1, type, len);
        i += 1u + (header & 0x1F);
    }
    std::sort(inThisFib_.begin(), inThisFib_.end());
    inThisFib_.erase(std::unique(inThisFib_.begin(), inThisFib_.end(),
                                 [](const FigKind &a, const FigKind &b) { return !(a < b) && !(b < a); }),
                     inThisFib_.end());
    for (const FigKind &kind : inThisFib_) {
        FigTally &tally = tallies_[kind];
        if (tally.fibs != 0) {
            const uint64_t interval = position - tally.lastFib;
            tally.intervalSum += interval;
            tally.longestInterval = std::max(tally.longestInterval, interval);
        }
        ++tally.fibs;
        tally.lastFib = position;
    }
}

void FigCensus::AddFig(const uint8_t *data, uint8_t type, uint8_t len) {
    const FigKind kind{type, ExtensionOf(type, data, len)};
    ++tallies_[kind].count;
    inThisFib_.push_back(kind);
    // (Switching of other ensembles, OE 1, is not this one's.)
    if (kind.type == 0 && kind.extension == 19 && (data[0] & 0x40) == 0) AddSwitching(data, len);
}

// FIG 0/19: after the type 0 field byte, entries of cluster id (8 bits),
// ASw flags (16), new flag, region flag and SubChId (8), and with the
// region flag a byte with the lower part of the region id.
void FigCensus::AddSwitching(const uint8_t *data, uint8_t len) {
    for (unsigned at = 1; at + 4 <= len;) {
        ClusterSwitch entry;
        const uint8_t cluster = data[at];
        entry.aswFlags = static_cast<uint16_t>(data[at + 1] << 8 | data[at + 2]);
        entry.newFlag = (data[at + 3] & 0x80) != 0;
        entry.regionFlag = (data[at + 3] & 0x40) != 0;
        entry.subChId = data[at + 3] & 0x3F;
        at += 4;
        if (entry.regionFlag) {
            if (at >= len) break; // the entry is cut short
            entry.regionId = data[at] & 0x3F;
            ++at;
        }
        clusters_[cluster] = entry;
    }
}

std::map<uint8_t, ClusterSwitch> UnlistedClusters(const MCI &mci, const FigCensus &census) {
    std::map<uint8_t, ClusterSwitch> unlisted = census.Clusters();
    for (const ServiceNode *service : ServicesOf(mci)) {
        if (service->AnnSupportValid != 1) continue;
        const unsigned clusters = service->NumClusters < 23 ? service->NumClusters : 23;
        for (unsigned j = 0; j < clusters; ++j) unlisted.erase(service->ClusterIds[j]);
    }
    return unlisted;
}

bool LibraryDecodes(const FigKind &kind) {
    if (kind.type == 0)
        switch (kind.extension) {
        case 0: case 1: case 2: case 3: case 5: case 8: case 9: case 10: case 13: case 14: case 16: case 17:
        case 18: case 19: case 31:
            return true;
        default:
            return false;
        }
    if (kind.type == 1) return kind.extension == 0 || kind.extension == 1 || kind.extension == 4 || kind.extension == 5;
    return false;
}

std::string FigKindName(const FigKind &kind) {
    std::string name = std::to_string(kind.type);
    if (kind.extension >= 0) name += "/" + std::to_string(kind.extension);
    return name;
}

double MillisecondsPerFib(int transmissionMode) { return transmissionMode == 3 ? 6.0 : 8.0; }
