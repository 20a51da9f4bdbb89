// The watch's measure of how often the stream repeats each owner: the
// longest gap between two appearances of one service, component,
// sub-channel or announcement cluster, read from the FIGs of the
// multiplex configuration; what is not on air now (another ensemble's,
// the next configuration's) and FIBs with a bad CRC do not count.
#include <gtest/gtest.h>

#include "owner_repetition.h"
#include "tool/fic_stream.h"

using namespace fic_stream;

namespace {

// One FIB of filler: a service label, which says nothing of owners.
Fig Filler(uint16_t sid) { return Label(1, 0, U16(sid), Label16("filler"), 0xFF00); }

// A cycle of `fibs` FIBs: the owners' FIGs in its first FIB, filler after.
Bytes Cycle(const std::vector<Fig> &owners, unsigned fibs) {
    Bytes out = Build(owners, 1);
    for (unsigned i = 1; i < fibs; ++i) out = out + Build({Filler(static_cast<uint16_t>(0xD000 + i))}, 1);
    return out;
}

Fig Announcement(uint8_t cluster, bool region) {
    Bytes body{cluster, 0x00, 0x02, static_cast<uint8_t>((region ? 0x40 : 0x00) | 3)};
    if (region) body.push_back(0x05);
    return Type0(Fig0(19, body));
}

Fig PacketComponent(uint16_t scid) {
    return Type0(Fig0(3, {static_cast<uint8_t>(scid >> 4), static_cast<uint8_t>(scid << 4), 0x00,
                          static_cast<uint8_t>(5 << 2), 0x10}));
}

// The same FIG, marked as the next configuration or another ensemble's.
Fig Flagged(Fig fig, uint8_t flag) {
    fig.data[0] |= flag;
    return fig;
}

} // namespace

TEST(OwnerRepetition, LongestGapOfEachKindOfOwner) {
    struct Case {
        const char *what;
        Bytes stream;
        ItemKind kind;
        uint64_t gap;
    };
    const std::vector<Fig> owners = {AudioService(0xC101, 1), LongFormSubChannel(1, 0, 36), Announcement(7, true),
                                     PacketComponent(0x123)};
    const Bytes every12 = Cycle(owners, 12) + Cycle(owners, 12) + Cycle(owners, 12);
    const Bytes slowing = Cycle(owners, 10) + Cycle(owners, 40) + Cycle(owners, 10);
    Bytes damaged = Cycle(owners, 10) + Cycle(owners, 10) + Cycle(owners, 10);
    damaged[10 * 32 + 3] ^= 0x40; // the second cycle's owners fail their CRC
    const Bytes elsewhere = Cycle({Flagged(AudioService(0xC101, 1), 0x40), Flagged(LongFormSubChannel(1, 0, 36), 0x80)}, 5) +
                            Cycle({Flagged(AudioService(0xC101, 1), 0x40), Flagged(LongFormSubChannel(1, 0, 36), 0x80)}, 5);
    const Case cases[] = {
        {"service every 12 FIBs", every12, ItemKind::Service, 12},
        {"its component", every12, ItemKind::Component, 12},
        {"sub-channel", every12, ItemKind::SubChannel, 12},
        {"cluster, with a region", every12, ItemKind::Announcement, 12},
        {"the longest gap is kept", slowing, ItemKind::Service, 40},
        {"a FIB with a bad CRC is not read", damaged, ItemKind::SubChannel, 20},
        {"another ensemble's service", elsewhere, ItemKind::Service, 0},
        {"the next configuration's sub-channel", elsewhere, ItemKind::SubChannel, 0},
        {"no owner kind", every12, ItemKind::ServiceLabel, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OwnerRepetition repetition;
        // Fed as the driver delivers: a few FIBs at a time.
        for (size_t at = 0; at < c.stream.size(); at += 3 * 32)
            repetition.Feed(c.stream.data() + at, std::min<size_t>(3, (c.stream.size() - at) / 32));
        EXPECT_EQ(repetition.LongestGap(c.kind), c.gap);
    }
}
