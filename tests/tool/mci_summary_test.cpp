// What the summary reports as missing, on records built as the library
// builds them: shared sub-channels, an organisation never received, packet
// components without FIG 0/3.
#include <gtest/gtest.h>

#include "mci_summary.h"
#include "mci_view.h"
#include "tool/mci_builder.h"

namespace {

// A labelled programme service with one DAB+ component.
ServiceNode &LabelledService(MciBuilder &b, uint32_t sid) {
    ServiceNode &s = b.AddService(sid);
    // Only the flag is set and no label text is stored. The tests that build on this helper still
    // expect no label gap for the service.
    s.LabelValid = 1;
    return s;
}

TEST(FindGaps, EverythingPresentIsComplete) {
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    ServiceNode &s = LabelledService(b, 0x4A01);
    // Short form at address 0 with table index 35, which stands for 96 CUs, so the long form below
    // starts at 96, directly behind it.
    SetShortForm(b.AddAudio(s, 1), 0, 35);
    SetLongForm(b.AddAudio(LabelledService(b, 0x4A02), 2), 96, 0, 3, 72);
    MciGaps gaps = FindGaps(b.Mci());
    EXPECT_TRUE(gaps.Complete());
    EXPECT_EQ(DescribeGaps(gaps, 480), "Missing: nothing.");
}

TEST(FindGaps, MissingLabelsAreListed) {
    MciBuilder b;
    ServiceNode &programme = b.AddService(0x4A03);
    SetShortForm(b.AddAudio(programme, 1), 0, 35);
    // A data service without components: its label is still expected in the list, and its 32-bit
    // SId prints with eight hex digits instead of four.
    b.AddService(0xE0D10001, true);
    MciGaps gaps = FindGaps(b.Mci());
    EXPECT_TRUE(gaps.ensembleLabelMissing);
    ASSERT_EQ(gaps.servicesWithoutLabel.size(), 2u);
    EXPECT_EQ(FormatSId(gaps.servicesWithoutLabel[0]), "0x4A03");
    EXPECT_EQ(FormatSId(gaps.servicesWithoutLabel[1]), "0xE0D10001");
    // The ensemble comes first, then the services with their number and their SIds in the order
    // they were added. The suggested count is twice the one passed in: 480 gives 960.
    EXPECT_EQ(DescribeGaps(gaps, 480),
              "Missing: the ensemble label; the label of 2 services (0x4A03, 0xE0D10001). "
              "Try a larger count, e.g. --count 960.");
}

TEST(FindGaps, SharedPacketSubChannelOrganisedInTheFirstServiceOnly) {
    // As the library stores FIG 0/1: only the first service's node of
    // sub-channel 10 holds the organisation.
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    ServiceNode &first = LabelledService(b, 0xD201);
    SetLongForm(b.AddAudio(first, 1), 0, 0, 1, 108);
    SCNode &p0 = b.AddPacket(first, 0);
    p0.SubChId = 10;
    p0.PacketAddr = 400;
    p0.DSCTy = 60;
    SetLongForm(p0, 108, 0, 3, 24);
    ServiceNode &later = LabelledService(b, 0xE0D10001);
    // LabelledService hands AddService the SId alone, so the flag for a data service is set by
    // hand.
    later.PDFlag = 1;
    SCNode &p1 = b.AddPacket(later, 1);
    // With these values the component counts as described by FIG 0/3. Its organisation stays all
    // zeros on purpose: SetLongForm was called for p0 alone.
    p1.SubChId = 10;
    p1.PacketAddr = 100;
    p1.DSCTy = 5;
    MciGaps gaps = FindGaps(b.Mci());
    // Completeness has to be judged per sub-channel id, not per node: p1 holds no organisation
    // itself, but p0 supplies the one for sub-channel 10.
    EXPECT_TRUE(gaps.Complete()) << DescribeGaps(gaps, 480);
    auto directory = SubChannelDirectory(b.Mci());
    // Asserted before the lookup, so a missing entry ends the test here instead of being read. The
    // size of 24 is the one stored through p0, so p1's zeros must not replace it.
    ASSERT_EQ(directory.count(10), 1u);
    EXPECT_EQ(directory[10].subChSize, 24);
}

TEST(FindGaps, PacketComponentWithoutPacketModeData) {
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    ServiceNode &s = LabelledService(b, 0xE0D10003);
    s.PDFlag = 1;
    b.AddPacket(s, 3); // FIG 0/2 only: SubChId, address and DSCTy still 0
    MciGaps gaps = FindGaps(b.Mci());
    ASSERT_EQ(gaps.packetComponentsWithoutPacketData.size(), 1u);
    // For a packet component the key is its SCId, here 3. For a stream component, as in the next
    // test, it is the SubChId.
    EXPECT_EQ(gaps.packetComponentsWithoutPacketData[0].key, 3u);
    EXPECT_TRUE(gaps.componentsWithoutSubChannel.empty()) << "its sub-channel is unknown, not missing";
    EXPECT_EQ(DescribeGaps(gaps, 100),
              "Missing: the packet-mode data of 1 packet component (0xE0D10003 SCId 3). "
              "Try a larger count, e.g. --count 200.");
}

TEST(FindGaps, StreamComponentWhoseFig01HasNotArrived) {
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    SetShortForm(b.AddAudio(LabelledService(b, 0x4A01), 1), 0, 35);
    b.AddAudio(LabelledService(b, 0x4A02), 3); // nothing stored yet
    MciGaps gaps = FindGaps(b.Mci());
    ASSERT_EQ(gaps.componentsWithoutSubChannel.size(), 1u);
    EXPECT_EQ(gaps.componentsWithoutSubChannel[0].key, 3u);
    EXPECT_FALSE(gaps.componentsWithoutSubChannel[0].packet);
}

TEST(FindGaps, AllZeroOrganisationIsMissingEvenWhenAddressZeroIsFree) {
    // A component whose FIG 0/1 never came holds all zeros: shown as
    // missing, never as a sub-channel of 16 CUs at address 0.
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    b.AddAudio(LabelledService(b, 0x4A01), 1);
    // Starts at 16, the first CU behind a 16 CU sub-channel at address 0. Nothing overlaps, so the
    // zeros of sub-channel 1 could pass for a real organisation if the layout alone decided.
    SetLongForm(b.AddAudio(LabelledService(b, 0x4A02), 2), 16, 0, 3, 72);
    MciGaps gaps = FindGaps(b.Mci());
    ASSERT_EQ(gaps.componentsWithoutSubChannel.size(), 1u);
    EXPECT_EQ(gaps.componentsWithoutSubChannel[0].key, 1u);
    EXPECT_EQ(SubChannelDirectory(b.Mci()).count(1), 0u);
    EXPECT_EQ(DescribeGaps(gaps, 480),
              "Missing: the sub-channel organisation of 1 component (0x4A01 SubChId 1). "
              "Try a larger count, e.g. --count 960.");
}

TEST(FindGaps, AllZeroOrganisationIsMissingWhenAddressZeroIsTaken) {
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    // This short form really starts at address 0 and must not be reported itself. The expected
    // single gap is the untouched component of 0x4A02.
    SetShortForm(b.AddAudio(LabelledService(b, 0x4A01), 1), 0, 35);
    b.AddAudio(LabelledService(b, 0x4A02), 2);
    EXPECT_EQ(FindGaps(b.Mci()).componentsWithoutSubChannel.size(), 1u);
}

TEST(FindGaps, SeveralAllZeroOrganisationsAreAllMissing) {
    // Two sub-channels cannot both start at address 0.
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    b.AddAudio(LabelledService(b, 0x4A01), 1);
    b.AddAudio(LabelledService(b, 0x4A02), 2);
    EXPECT_EQ(FindGaps(b.Mci()).componentsWithoutSubChannel.size(), 2u);
}

TEST(FindGaps, FidcComponentsNeedNoSubChannel) {
    MciBuilder b;
    b.Mci().EnsLabelValid = 1;
    // FIDC data travels in the FIC itself, so a service with this component alone is complete
    // without an organisation.
    b.AddFidc(LabelledService(b, 0x4A01), 5, 1);
    EXPECT_TRUE(FindGaps(b.Mci()).Complete());
}

TEST(SuggestedCount, DoublesUpToTheLargestCount) {
    EXPECT_EQ(SuggestedCount(480), 960u);
    // Twice 40000 is 80000, which no longer fits 16 bits, so the result stops at 65535.
    EXPECT_EQ(SuggestedCount(40000), 65535u);
    EXPECT_EQ(SuggestedCount(65535), 65535u);
    MciGaps gaps;
    gaps.ensembleLabelMissing = true;
    // When the count cannot grow, the advice to try a larger one gives way to this sentence, since
    // SuggestedCount would return the same 65535 again.
    EXPECT_EQ(DescribeGaps(gaps, 65535), "Missing: the ensemble label. The count is already at its largest value.");
}

} // namespace
