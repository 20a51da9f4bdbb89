/*
 * Builds the capacity map from the sub-channel directory: each entry is placed and sorted by start
 * address, then the sorted list yields the used CUs, the free ranges and the overlaps.
 * Sub-channels that components refer to but the directory lacks are only listed as unplaced and
 * take no CUs.
 */
#include "capacity.h"

#include <algorithm>
#include <set>

#include "mci_view.h"
#include "protection.h"

CapacityMap MapCapacity(const MCI &mci) {
    CapacityMap map;
    std::map<uint8_t, SubChannelOrg> directory = SubChannelDirectory(mci);

    // A set, since several components can name the same sub-channel; it also puts the ids in
    // ascending order.
    std::set<uint8_t> unplaced;
    for (const ServiceNode *service : ServicesOf(mci))
        for (const ComponentView &c : ComponentsOf(*service))
            if (c.hasSubChannel && directory.count(c.subChId) == 0) unplaced.insert(c.subChId);
    map.unplaced.assign(unplaced.begin(), unplaced.end());

    for (const auto &[id, org] : directory) {
        PlacedSubChannel placed;
        placed.subChId = id;
        placed.start = org.startAddr;
        ProtectionSummary protection = DescribeProtection(org);
        placed.size = protection.sizeCu;
        placed.protection = protection.protection;
        placed.bitrateKbps = protection.bitrateKbps;
        unsigned end = placed.start + placed.size; // one past the last CU
        // Start 850 with size 30 ends at 880, so 16 CUs lie beyond. With start 900 the max()
        // counts just the sub-channel's own 30, not the gap before it.
        if (end > kCapacityUnits) placed.beyondEnd = end - std::max(placed.start, kCapacityUnits);
        map.subChannels.push_back(placed);
    }
    // The directory runs in SubChId order, and a stable sort keeps that order among equal starts.
    std::stable_sort(map.subChannels.begin(), map.subChannels.end(),
                     [](const PlacedSubChannel &a, const PlacedSubChannel &b) { return a.start < b.start; });

    std::vector<bool> taken(kCapacityUnits, false);
    for (const PlacedSubChannel &s : map.subChannels)
        for (unsigned cu = s.start; cu < s.start + s.size && cu < kCapacityUnits; ++cu) taken[cu] = true;
    map.used = static_cast<unsigned>(std::count(taken.begin(), taken.end(), true));
    for (unsigned cu = 0; cu < kCapacityUnits;) {
        if (taken[cu]) {
            ++cu;
            continue;
        }
        unsigned first = cu;
        while (cu < kCapacityUnits && !taken[cu]) ++cu;
        map.freeRanges.push_back({first, cu - 1});
    }

    for (size_t i = 0; i < map.subChannels.size(); ++i) {
        const PlacedSubChannel &a = map.subChannels[i];
        for (size_t j = i + 1; j < map.subChannels.size(); ++j) {
            const PlacedSubChannel &b = map.subChannels[j];
            unsigned first = std::max(a.start, b.start);
            unsigned end = std::min(a.start + a.size, b.start + b.size);
            // CUs 100-149 and 140-159 give first 140 and end 150, stored as 140-149. A sub-channel
            // of size 0 never passes this test.
            if (first < end) map.overlaps.push_back({a.subChId, b.subChId, {first, end - 1}});
        }
    }
    return map;
}
