// PF fragments to AF packets: the recording's fragments complete, with
// three of sixteen lost and the rest out of order, duplicated and
// interleaved; crafted fragments without FEC; damaged and absurd headers;
// the bound on what is held.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "framing/pft_reassembler.h"
#include "pft_test_support.h"

namespace {

using pft_test::Bytes;
using pft_test::HeadFragments;
using Packets = std::vector<std::vector<uint8_t>>;

// Together these describe HeadFragments(): 10 packets of 16 fragments are the 160 datagrams it
// returns, in sending order. So fragment i of packet p sits at index p * 16 + i, which the tests
// below rely on when they pick or drop fragments.
constexpr size_t kPackets = 10;
constexpr size_t kFragmentsPerPacket = 16;

// Push appends packets to the list as they finish, and Flush adds what can still be rebuilt from
// the packets held. Passing flush = false shows what comes out without any end signal, which is
// how the tests tell prompt delivery from delivery at the end.
Packets PushAll(PftReassembler &reassembler, const std::vector<Bytes> &fragments, bool flush = true) {
    Packets packets;
    for (const Bytes &f : fragments) reassembler.Push(f.data(), f.size(), &packets);
    if (flush) reassembler.Flush(&packets);
    return packets;
}

// Bytes 6 and 7, high byte first, follow the two letters and the four-byte length of the AF
// header. There is no size check, so the packet must have at least 8 bytes.
uint16_t AfSeq(const std::vector<uint8_t> &af) { return static_cast<uint16_t>(af[6] << 8 | af[7]); }

// Keyed by the AF packet's SEQ: the order they come out in may differ.
std::map<uint16_t, std::vector<uint8_t>> BySeq(const Packets &packets) {
    std::map<uint16_t, std::vector<uint8_t>> bySeq;
    // Two packets with the same SEQ collapse into one entry, the later one winning. A comparison
    // of maps therefore cannot show a packet delivered twice; tests that care check the list's
    // size as well.
    for (const auto &af : packets) bySeq[AfSeq(af)] = af;
    return bySeq;
}

// The expected output for the other tests, built once from the undamaged fragments by the
// reassembler itself. It proves only that damage changes nothing; that the contents are right is
// established separately by ExpectFicOfRecording.
const Packets &Reference() {
    static const Packets packets = [] {
        PftReassembler reassembler;
        return PushAll(reassembler, HeadFragments());
    }();
    return packets;
}

// Drops `lost` fragments of every packet (other ones each time) and
// shuffles the rest over pairs of neighbouring packets.
std::vector<Bytes> Damaged(size_t lost, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Bytes> out;
    // Shuffling stays inside a pair, so a fragment arrives at most one packet out of place. A
    // packet is rebuilt once fragments two packets later arrive, so mixing over a wider window
    // could close it while its own fragments are still to come.
    for (size_t pair = 0; pair < kPackets; pair += 2) {
        std::vector<Bytes> window;
        for (size_t p = pair; p < pair + 2; ++p) {
            std::vector<size_t> order(kFragmentsPerPacket);
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::shuffle(order.begin(), order.end(), random);
            // The first `lost` entries of the shuffled order are skipped, which drops random
            // fragments without repeating one. With lost = 3, 13 of 16 remain, and for p = 3 and
            // order[k] = 5 the fragment taken is number 53.
            for (size_t k = lost; k < order.size(); ++k) window.push_back(HeadFragments()[p * kFragmentsPerPacket + order[k]]);
        }
        std::shuffle(window.begin(), window.end(), random);
        out.insert(out.end(), window.begin(), window.end());
    }
    return out;
}

// The FIC of every packet equals the raw FIC recorded beside it: the deti
// item's FIC follows the AF header, *ptr and the deti header.
void ExpectFicOfRecording(const Packets &packets) {
    const Bytes fic = pft_test::ReadFile(driver_test::CorpusPath("basic-pft.fic"));
    // Guards the reads below, which take 96 FIC bytes for each packet. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_GE(fic.size(), packets.size() * 96);
    for (size_t i = 0; i < packets.size(); ++i) {
        const auto &af = packets[i];
        ASSERT_EQ(af.size(), 1636u);
        EXPECT_EQ(af[0], 'A');
        EXPECT_EQ(af[1], 'F');
        EXPECT_EQ(pft_test::Crc(af.data(), af.size() - 2), af[af.size() - 2] << 8 | af[af.size() - 1]);
        // Packet i is compared with the i-th FIC, so the packets must come in recording order as
        // well as be intact. Bytes 40 to 135 of packet 2, for example, must equal bytes 192 to 287
        // of the file.
        EXPECT_TRUE(std::equal(af.begin() + 40, af.begin() + 136, fic.begin() + static_cast<ptrdiff_t>(i * 96)))
            << "packet " << i;
    }
}

TEST(PftReassembler, RecordedFragmentsGiveTheAfPacketsOfTheFic) {
    const std::vector<Bytes> &recorded = pft_test::RecordedFragments();
    ASSERT_EQ(recorded.size(), 240 * kFragmentsPerPacket);
    PftReassembler reassembler;
    const Packets packets = PushAll(reassembler, recorded, false);
    ASSERT_EQ(packets.size(), 240u); // each as soon as its last fragment came
    ExpectFicOfRecording(packets);
    const PftStats &stats = reassembler.Stats();
    EXPECT_EQ(stats.fragments, recorded.size());
    EXPECT_EQ(stats.packetsComplete, 240u);
    EXPECT_EQ(stats.packetsRecovered, 0u);
    EXPECT_EQ(stats.packetsLost + stats.badFragments + stats.duplicates, 0u);
}

// DamagedRecording sends each pair backwards, so fragments of packet 2j+1 arrive before those of
// 2j. ExpectFicOfRecording goes by position and would fail if packets came out in order of
// arrival. All 240 lack three fragments, hence 240 recoveries.
TEST(PftReassembler, WholeRecordingWithThreeOfSixteenLostEveryPacketGivesTheSameFic) {
    // Rebuilt packets come out in Pseq order, whatever order their fragments came in.
    const std::vector<Bytes> damaged = pft_test::DamagedRecording();
    PftReassembler reassembler;
    const Packets packets = PushAll(reassembler, damaged);
    ASSERT_EQ(packets.size(), 240u);
    EXPECT_EQ(reassembler.Stats().packetsRecovered, 240u);
    ExpectFicOfRecording(packets);
}

TEST(PftReassembler, ThreeOfSixteenLostAndTheRestReorderedAreRecovered) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        PftReassembler reassembler;
        const Packets packets = PushAll(reassembler, Damaged(3, seed));
        EXPECT_EQ(BySeq(packets), BySeq(Reference())) << "seed " << seed;
        // The maps above would hide a packet delivered twice, so the count is checked too.
        EXPECT_EQ(packets.size(), kPackets);
        EXPECT_EQ(reassembler.Stats().packetsRecovered, kPackets);
        EXPECT_EQ(reassembler.Stats().packetsLost, 0u);
    }
}

TEST(PftReassembler, RecoveredPacketsComeOutWithoutWaitingForTheEnd) {
    // In order, three lost per packet: each packet is rebuilt once fragments
    // two packets later arrive.
    std::vector<Bytes> fragments;
    for (size_t i = 0; i < HeadFragments().size(); ++i)
        if (i % kFragmentsPerPacket >= 3) fragments.push_back(HeadFragments()[i]);
    PftReassembler reassembler;
    const Packets packets = PushAll(reassembler, fragments, false);
    // Without a flush the last two packets stay held, since no fragment two packets later ever
    // arrives for them: 10 - 2 = 8.
    ASSERT_EQ(packets.size(), kPackets - 2);
    for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i], Reference()[i]);
}

// Three is the limit because of the interleaving. A 253-byte chunk (205 data, 48 parity) spread
// over 16 fragments puts 15 or 16 bytes in each, so three lost fragments cost at most 48 bytes,
// which the parity can restore, while four cost at least 61.
TEST(PftReassembler, FourLostOfOnePacketLoseOnlyThatPacket) {
    std::vector<Bytes> fragments;
    for (size_t i = 0; i < HeadFragments().size(); ++i) {
        const bool lost = i / kFragmentsPerPacket == 4 && i % kFragmentsPerPacket < 4;
        if (!lost) fragments.push_back(HeadFragments()[i]);
    }
    PftReassembler reassembler;
    auto packets = BySeq(PushAll(reassembler, fragments));
    auto expected = BySeq(Reference());
    expected.erase(AfSeq(Reference()[4]));
    EXPECT_EQ(packets, expected);
    EXPECT_EQ(reassembler.Stats().packetsLost, 1u);
}

TEST(PftReassembler, DuplicatesAndInterleavedPacketsChangeNothing) {
    // Packets 2k and 2k+1 alternate fragment by fragment, each fragment twice.
    std::vector<Bytes> fragments;
    for (size_t pair = 0; pair < kPackets; pair += 2) {
        for (size_t i = 0; i < kFragmentsPerPacket; ++i) {
            for (size_t p = pair; p < pair + 2; ++p) {
                fragments.push_back(HeadFragments()[p * kFragmentsPerPacket + i]);
                fragments.push_back(HeadFragments()[p * kFragmentsPerPacket + i]);
            }
        }
    }
    PftReassembler reassembler;
    const Packets packets = PushAll(reassembler, fragments);
    EXPECT_EQ(BySeq(packets), BySeq(Reference()));
    // One extra copy of each of the 160 fragments. The second copy of a packet's last fragment
    // arrives when the packet is already complete, so 10 of these duplicates are recognised only
    // because finished packets are remembered.
    EXPECT_EQ(reassembler.Stats().duplicates, 160u);
    EXPECT_EQ(reassembler.Stats().packetsRecovered, 0u);
}

TEST(PftReassembler, LateFragmentsOfAFinishedPacketOpenNoNewOne) {
    PftReassembler reassembler;
    Packets packets = PushAll(reassembler, HeadFragments(), false);
    // Fragments 0, 5, 10 and 15 of the first packet come again after all ten packets are done,
    // which makes the four duplicates. Had one opened a new entry, the flush below would have
    // counted a lost packet.
    for (size_t i = 0; i < kFragmentsPerPacket; i += 5)
        reassembler.Push(HeadFragments()[i].data(), HeadFragments()[i].size(), &packets);
    reassembler.Flush(&packets);
    EXPECT_EQ(packets.size(), kPackets);
    EXPECT_EQ(reassembler.Stats().duplicates, 4u);
    EXPECT_EQ(reassembler.Stats().packetsLost, 0u);
}

TEST(PftReassembler, FragmentsWithoutFecJoinInFindexOrder) {
    const std::vector<uint8_t> &af = Reference()[0];
    std::vector<Bytes> fragments;
    // Rounds up: 1636 bytes in pieces of 250 give (1636 + 249) / 250 = 7 fragments, the last with
    // 136 bytes.
    const size_t piece = 250, count = (af.size() + piece - 1) / piece; // the last one shorter
    for (size_t i = 0; i < count; ++i) {
        pft_test::PfFields fields;
        fields.pseq = 77;
        fields.findex = static_cast<uint32_t>(i);
        fields.fcount = static_cast<uint32_t>(count);
        // Every other fragment carries the optional four address bytes, so header length varies
        // within one packet and the payload's start must be found for each fragment.
        fields.addr = i % 2 == 0;
        const size_t end = std::min(af.size(), (i + 1) * piece);
        fragments.push_back(pft_test::PfFragment(fields, Bytes(af.begin() + static_cast<ptrdiff_t>(i * piece),
                                                                af.begin() + static_cast<ptrdiff_t>(end))));
    }
    // The short last piece now arrives first, so the piece length cannot simply be taken from the
    // first fragment seen.
    std::reverse(fragments.begin(), fragments.end());
    {
        PftReassembler reassembler;
        const Packets packets = PushAll(reassembler, fragments);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(packets[0], af);
    }
    {
        // In the reversed list this is Findex 4. Without FEC there is no parity to rebuild it
        // from, so one missing fragment loses the packet.
        fragments.erase(fragments.begin() + 2);
        PftReassembler reassembler;
        EXPECT_TRUE(PushAll(reassembler, fragments).empty());
        EXPECT_EQ(reassembler.Stats().packetsLost, 1u);
    }
}

// payloadBytes is what is really attached, while fields.plen is what the header claims; -1 makes
// them agree, so a case can set them apart on purpose.
struct BadHeaderCase {
    const char *what;
    pft_test::PfFields fields;
    size_t payloadBytes;
};

TEST(PftReassembler, DamagedAndAbsurdHeadersAreCountedAndDropped) {
    using F = pft_test::PfFields;
    // The values are pseq, findex, fcount, fec, addr, rsk, rsz, plen and goodCrc. Each case but
    // the first has a valid HCRC, so the field itself must cause the rejection. In the RSz case 2
    // x 49 = 98 bytes hold exactly 50 data and 48 parity bytes, but all 50 would be padding.
    const BadHeaderCase cases[] = {
        {"HCRC wrong", F{1, 0, 1, false, false, 0, 0, -1, false}, 20},
        {"Fcount 0", F{1, 0, 0, false, false, 0, 0, -1, true}, 20},
        {"Findex not below Fcount", F{1, 5, 5, false, false, 0, 0, -1, true}, 20},
        {"Fcount beyond any packet", F{1, 0, 0xFFFFFF, false, false, 0, 0, -1, true}, 20},
        {"Plen 0", F{1, 0, 2, false, false, 0, 0, 0, true}, 0},
        {"Plen beyond the datagram", F{1, 0, 2, false, false, 0, 0, 30, true}, 20},
        {"Fcount x Plen beyond any packet", F{1, 0, 4000, false, false, 0, 0, -1, true}, 16000},
        {"RSk 0", F{1, 0, 16, true, false, 0, 4, -1, true}, 127},
        {"RSk beyond 207", F{1, 0, 16, true, false, 208, 4, -1, true}, 127},
        {"block smaller than one chunk", F{1, 0, 2, true, false, 205, 4, -1, true}, 100},
        {"RSz not below the data bytes", F{1, 0, 2, true, false, 50, 50, -1, true}, 49},
        {"FEC block beyond any packet", F{1, 0, 4000, true, false, 205, 0, -1, true}, 127},
    };
    for (const BadHeaderCase &c : cases) {
        PftReassembler reassembler;
        const Bytes fragment = pft_test::PfFragment(c.fields, Bytes(c.payloadBytes, 0x41));
        Packets packets;
        reassembler.Push(fragment.data(), fragment.size(), &packets);
        // Flushing shows that the bad fragment left nothing behind: an entry opened for it would
        // turn up as a lost packet.
        reassembler.Flush(&packets);
        EXPECT_TRUE(packets.empty()) << c.what;
        EXPECT_EQ(reassembler.Stats().badFragments, 1u) << c.what;
        EXPECT_EQ(reassembler.Stats().packetsLost, 0u) << c.what;
    }
    // Cut inside the header, and not a PF header at all.
    PftReassembler reassembler;
    Packets packets;
    const Bytes &real = HeadFragments()[0];
    // The recording's header is 16 bytes with FEC and no address, so sizes 0 to 15 all end inside
    // it. These 16, plus the AF packet that starts with the wrong letters, make the 17 bad
    // fragments.
    for (size_t size = 0; size < 16; ++size) reassembler.Push(real.data(), size, &packets);
    const Bytes af(Reference()[0]);
    reassembler.Push(af.data(), af.size(), &packets);
    EXPECT_EQ(reassembler.Stats().badFragments, 17u);
    EXPECT_TRUE(packets.empty());
}

TEST(PftReassembler, AFragmentNotMatchingItsPacketIsBadOnceThePacketIsDone) {
    PftReassembler reassembler;
    Packets packets;
    const Bytes &first = HeadFragments()[0];
    reassembler.Push(first.data(), first.size(), &packets);
    Bytes other = HeadFragments()[1];
    other[9] = 17; // Fcount 17 for the same Pseq
    // Without a new HCRC the fragment would be dropped for its checksum, and the clash with the
    // packet's other fields would never be tested.
    pft_test::ResealHeader(&other, 16);
    reassembler.Push(other.data(), other.size(), &packets);
    for (size_t i = 1; i < kFragmentsPerPacket; ++i)
        reassembler.Push(HeadFragments()[i].data(), HeadFragments()[i].size(), &packets);
    ASSERT_EQ(packets.size(), 1u) << "the packet of the genuine fragments";
    EXPECT_EQ(packets[0], Reference()[0]);
    EXPECT_EQ(reassembler.Stats().badFragments, 1u);
    EXPECT_EQ(reassembler.Stats().strayFragments, 0u);
}

// Only the AF packets whose CRC holds: a forged whole packet is handed on
// to be found damaged there.
Packets Whole(const Packets &packets) {
    Packets whole;
    for (const auto &af : packets)
        if (af.size() >= 12 && af[0] == 'A' && af[1] == 'F' &&
            pft_test::Crc(af.data(), af.size() - 2) == (af[af.size() - 2] << 8 | af[af.size() - 1]))
            whole.push_back(af);
    return whole;
}

// Takes the fragment by value, so the caller's copy stays genuine. The fixed 16 fits only headers
// with FEC and without an address, as in the recording.
Bytes WithPseq(Bytes fragment, uint16_t pseq) {
    fragment[2] = static_cast<uint8_t>(pseq >> 8);
    fragment[3] = static_cast<uint8_t>(pseq);
    pft_test::ResealHeader(&fragment, 16);
    return fragment;
}

TEST(PftReassembler, StrayAndForgedFragmentsCostAtMostTheirOwnPacket) {
    struct Case {
        const char *what;
        std::vector<Bytes> fragments;
        // Nothing counted lost: far from the sequence (or rivals of a packet
        // done), strays are told apart; near it, a lone fragment given up is
        // a packet lost as far as anyone can tell.
        bool nothingLost;
        uint64_t strayPackets;
    };
    std::vector<Bytes> far, near, forged, forgedWhole;
    for (size_t i = 0; i < HeadFragments().size(); ++i) {
        const Bytes &genuine = HeadFragments()[i];
        const uint16_t pseq = static_cast<uint16_t>(genuine[2] << 8 | genuine[3]);
        far.push_back(genuine);
        // Adding i keeps every stray's Pseq different: packet 0 gives offsets 1000 to 1015 and
        // packet 1 gives 1017 to 1032. Hence the case expects one stray packet per fragment.
        far.push_back(WithPseq(genuine, static_cast<uint16_t>(pseq + 1000 + i)));
        near.push_back(genuine);
        Bytes stray = genuine; // junk: no two strays of one packet
        // Strays may share a Pseq here, but never an Fcount: i = 2 and i = 40 both land 22 past
        // the first packet, with Fcount 19 and 57. So they cannot be joined into one packet.
        stray[9] = static_cast<uint8_t>(17 + i % 200);
        near.push_back(WithPseq(stray, static_cast<uint16_t>(pseq + 20 + i % 40)));
        if (i % kFragmentsPerPacket == 0) {
            Bytes other = genuine;
            other[9] = 17; // the same Pseq, other fields
            pft_test::ResealHeader(&other, 16);
            forged.push_back(other);
            pft_test::PfFields whole;
            whole.pseq = pseq;
            whole.fcount = 1;
            // With Fcount 1 and no FEC this is complete by itself and is delivered at once. Its
            // payload starts with AA, not AF, so Whole removes it, and the genuine packet of the
            // same Pseq must still come through.
            forgedWhole.push_back(pft_test::PfFragment(whole, Bytes(200, 0x41)));
        }
        forged.push_back(genuine);
        forgedWhole.push_back(genuine);
    }
    const Case cases[] = {
        {"a fragment of a far Pseq after each genuine one", far, true, HeadFragments().size()},
        {"a fragment of a near Pseq (no two alike) after each genuine one", near, false, 0},
        {"a forged first fragment with other fields before each packet", forged, true, 0},
        {"a forged whole packet of the same Pseq before each packet", forgedWhole, true, 0},
    };
    for (const Case &c : cases) {
        PftReassembler reassembler;
        const Packets packets = Whole(PushAll(reassembler, c.fragments));
        EXPECT_EQ(BySeq(packets), BySeq(Reference())) << c.what;
        const PftStats &stats = reassembler.Stats();
        EXPECT_EQ(stats.packetsRecovered, 0u) << c.what << ": every genuine packet came whole";
        if (c.nothingLost) {
            EXPECT_EQ(stats.packetsLost, 0u) << c.what;
            EXPECT_EQ(stats.fragmentsLost, 0u) << c.what;
            EXPECT_EQ(stats.strayPackets, c.strayPackets) << c.what;
        }
    }
}

TEST(PftReassembler, HoldsABoundedNumberOfIncompletePackets) {
    // First fragments of packets whose Pseq jump about, so that none is ever
    // far enough behind to be given up by distance: only the bound frees them.
    std::mt19937 random(3);
    PftReassembler reassembler;
    Packets packets;
    const size_t opened = 1000;
    for (size_t i = 0; i < opened; ++i) {
        Bytes fragment = HeadFragments()[0];
        // Random 16-bit numbers can repeat. The fragment is otherwise the same, so a repeat may
        // count as a duplicate, which is why the sums below include duplicates.
        fragment[2] = static_cast<uint8_t>(random());
        fragment[3] = static_cast<uint8_t>(random());
        pft_test::ResealHeader(&fragment, 16);
        reassembler.Push(fragment.data(), fragment.size(), &packets);
    }
    const PftStats &stats = reassembler.Stats();
    // At most kMaxPendingPackets fragments may still be held here; all others must already appear
    // in a counter. As stats is a reference, the check after the flush sees the updated counts,
    // when nothing is held and all 1000 are accounted for.
    EXPECT_GE(stats.packetsLost + stats.duplicates + stats.strayPackets, opened - PftReassembler::kMaxPendingPackets);
    reassembler.Flush(&packets);
    EXPECT_EQ(stats.packetsLost + stats.duplicates + stats.strayPackets, opened) << "lone fragments: strays";
    EXPECT_TRUE(packets.empty());
}

} // namespace
