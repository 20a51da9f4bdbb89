// Sub-channel organisation, packet mode, language, global definition and
// FEC scheme merged into the component nodes: which nodes each entry
// reaches.
#include <gtest/gtest.h>

#include "database/update.h"
#include "support/db_fixture.h"

namespace {

using MultiplexUpdate = DbFixture;

TEST_F(MultiplexUpdate, SubChOrgStopsAtTheFirstServiceHoldingTheSubChannel) {
    struct Case {
        uint8_t subChId;
        // Nodes are named by service, kind and key: s1.sc16 is the packet node with SCId 16 in the
        // first service. An empty set also means that the update must return false.
        Names reached;
    };
    // For sub-channel 3 the two packet nodes of s1 are filled and the search ends there, so s2's
    // audio node in sub-channel 3 stays at 0. For 7, s1 has an audio and a stream data node, and
    // only the audio node is filled.
    const Case cases[] = {
        {1, {"s1.aud1"}},             // s2's packet node in sub-channel 1 keeps 0
        {3, {"s1.sc16", "s1.sc17"}},  // every packet match, s2's audio node not
        {2, {"s1.data2"}},
        {7, {"s1.aud7"}},             // audio before stream data
        {8, {"s1.sc18"}},             // packet before stream data
        {5, {"s2.data5"}},
        {6, {}},                      // an FIDC node has no sub-channel
        {9, {}},
    };
    for (const Case &c : cases) {
        // The list is rebuilt for each case, so values written by the previous one cannot count as
        // reached.
        FreeDataBaseMemory(&head);
        ServiceNode *s1 = Service(0x1001);
        Audio(s1, 1);
        Audio(s1, 7);
        Data(s1, 2);
        Data(s1, 7);
        Data(s1, 8);
        // The second argument is the SCId and the third the sub-channel: 16 and 17 share
        // sub-channel 3.
        Packet(s1, 16, 3);
        Packet(s1, 17, 3);
        Packet(s1, 18, 8);
        Fidc(s1, 6);
        ServiceNode *s2 = Service(0x1002);
        Audio(s2, 3);
        Packet(s2, 32, 1);
        Data(s2, 5);

        SubChOrgEntry entry{};
        entry.SubChId = c.subChId;
        // All values are non-zero, because a new node reads 0 and a field left out would otherwise
        // go unnoticed.
        entry.StartAddr = 0x3FF;
        entry.SubChForm = 1;
        entry.OptProtLevel = 0x1D;
        entry.TableIndex = 0x2C;
        entry.SubChSize = 0x2AB;
        EXPECT_EQ(UpdateSubChOrg(&head, &entry), !c.reached.empty()) << int(c.subChId);
        // All five fields, or the node does not count as reached.
        EXPECT_EQ(NodesWhere([&](const auto &n) {
                      // The lambda is compiled for each node kind. For a kind without StartAddr
                      // the comparison is discarded, so such a node simply counts as not reached.
                      if constexpr (requires { n.StartAddr; })
                          return n.StartAddr == entry.StartAddr && n.SubChForm == entry.SubChForm &&
                                 n.OptProtLevel == entry.OptProtLevel &&
                                 n.TableIndex == entry.TableIndex && n.SubChSize == entry.SubChSize;
                      else
                          return false;
                  }),
                  c.reached)
            << "sub-channel " << int(c.subChId);
    }
}

TEST_F(MultiplexUpdate, PacketModeFillsTheFirstNodeWithTheSCId) {
    ServiceNode *s1 = Service(0x1001);
    // An audio node with the number 16 as its sub-channel: the SCId search must not confuse the
    // two kinds of key.
    Audio(s1, 16);
    Packet(s1, 16);
    ServiceNode *s2 = Service(0x1002);
    Packet(s2, 32);
    Packet(s2, 16); // the same SCId further on keeps 0

    PacketModeEntry entry{};
    entry.SCCAFlag = 1;
    entry.DGFlag = 1;
    entry.DSCTy = 0x3C;
    entry.SubChId = 0x2A;
    entry.PacketAddr = 0x3FE;
    entry.SCCA = 0xBEEF;
    // Captures entry by reference but does not compare the SCId, so a node filled by an earlier
    // call still counts after entry.SCId has changed.
    auto filled = [&](const auto &n) {
        if constexpr (requires { n.PacketAddr; })
            return n.PacketAddr == entry.PacketAddr && n.SubChId == entry.SubChId &&
                   n.DSCTy == entry.DSCTy && n.SCCAFlag == entry.SCCAFlag && n.SCCA == entry.SCCA &&
                   n.DGFlag == entry.DGFlag;
        else
            return false;
    };
    entry.SCId = 16;
    EXPECT_TRUE(UpdatePacketMode(&head, &entry));
    EXPECT_EQ(NodesWhere(filled), Names{"s1.sc16"});
    entry.SCId = 32;
    EXPECT_TRUE(UpdatePacketMode(&head, &entry));
    // The second update adds s2's node and leaves the first one filled; s2's own SCId 16 is still
    // untouched.
    EXPECT_EQ(NodesWhere(filled), (Names{"s1.sc16", "s2.sc32"}));
    entry.SCId = 48;
    EXPECT_FALSE(UpdatePacketMode(&head, &entry));
}

TEST_F(MultiplexUpdate, LanguageReachesTheFirstNodeOfItsForm) {
    struct Case {
        uint8_t lsFlag;
        uint8_t mscFicFlag;
        uint8_t subChId; // or FIDCId
        uint16_t scId;
        Names reached;
    };
    // lsFlag 1 selects by SCId. With lsFlag 0, mscFicFlag 1 selects by FIDCId and 0 by
    // sub-channel. SCId 16 exists in both services and only s1's node is reached; sub-channel 2
    // stops at s1's stream data node although s2 has an audio node there.
    const Case cases[] = {
        {1, 0, 0, 16, {"s1.sc16"}},
        {1, 0, 0, 17, {"s2.sc17"}},
        {1, 1, 4, 17, {"s2.sc17"}},   // the long form ignores the short form's fields
        {0, 1, 4, 0, {"s1.fidc4"}},
        {0, 1, 5, 0, {"s2.fidc5"}},   // not s2's stream data node in sub-channel 5
        {0, 0, 1, 0, {"s1.aud1"}},    // audio before stream data in the same service
        {0, 0, 2, 0, {"s1.data2"}},   // s1 holds it, so not s2's audio node
        {0, 0, 5, 0, {"s2.data5"}},
        {0, 0, 4, 0, {}},             // FIDC 4 is not a sub-channel
        {1, 0, 0, 18, {}},
    };
    for (const Case &c : cases) {
        FreeDataBaseMemory(&head);
        ServiceNode *s1 = Service(0x1001);
        Audio(s1, 1);
        Data(s1, 1);
        Data(s1, 2);
        Packet(s1, 16);
        Fidc(s1, 4);
        ServiceNode *s2 = Service(0x1002);
        Audio(s2, 2);
        Data(s2, 5);
        Packet(s2, 17);
        Packet(s2, 16);
        Fidc(s2, 5);

        LanguageEntry entry{};
        entry.LSFlag = c.lsFlag;
        entry.MscFicFlag = c.mscFicFlag;
        entry.SubChId = c.subChId;
        entry.SCId = c.scId;
        // A mark that no new node carries, as they start with 0.
        entry.Language = 0x55;
        EXPECT_EQ(UpdateLanguage(&head, &entry), !c.reached.empty());
        // No requires test is needed here, since each node kind has a Language field.
        EXPECT_EQ(NodesWhere([](const auto &n) { return n.Language == 0x55; }), c.reached)
            << "form " << int(c.lsFlag) << "/" << int(c.mscFicFlag) << " key "
            << int(c.subChId) << "/" << c.scId;
    }
}

TEST_F(MultiplexUpdate, GlobalDefSetsEveryMatchOfEveryServiceWithTheSId) {
    struct Case {
        uint32_t sid;
        uint8_t lsFlag;
        uint8_t mscFicFlag;
        uint8_t subChId; // or FIDCId
        uint16_t scId;
        Names reached;
    };
    // Unlike the language update, sub-channel 3 sets both the audio and the stream data node of s1
    // and goes on to s3. The packet nodes also lie in sub-channel 3 but are reached through their
    // SCId only, and s2 is passed over because its SId differs.
    const Case cases[] = {
        {0x1234, 0, 0, 3, 0, {"s1.aud3", "s1.data3", "s3.data3"}},
        {0x1234, 0, 1, 3, 0, {"s1.fidc3", "s3.fidc3"}},
        {0x1234, 1, 0, 0, 3, {"s1.sc3", "s3.sc3"}},
        {0x1234, 1, 1, 3, 3, {"s1.sc3", "s3.sc3"}},
        {0x5678, 0, 0, 3, 0, {"s2.aud3"}},
        {0x9999, 0, 0, 3, 0, {}},
    };
    for (const Case &c : cases) {
        FreeDataBaseMemory(&head);
        ServiceNode *s1 = Service(0x1234);
        Audio(s1, 3);
        Audio(s1, 4);
        Data(s1, 3);
        Fidc(s1, 3);
        Packet(s1, 3, 3);
        ServiceNode *s2 = Service(0x5678);
        Audio(s2, 3);
        Packet(s2, 3, 3);
        ServiceNode *s3 = Service(0x1234); // the search does not stop at the first
        Data(s3, 3);
        Fidc(s3, 3);
        Packet(s3, 3, 3);

        GlobalDefEntry entry{};
        entry.SId = c.sid;
        entry.SCIdS = 9;
        entry.LSFlag = c.lsFlag;
        entry.MscFicFlag = c.mscFicFlag;
        entry.SubChId = c.subChId;
        entry.SCId = c.scId;
        // True for the unknown SId 0x9999 as well, so only the node comparison below tells whether
        // something was stored.
        EXPECT_TRUE(UpdateGlobalDef(&head, &entry));
        EXPECT_EQ(NodesWhere([](const auto &n) { return n.SCIdS == 9; }), c.reached)
            << std::hex << c.sid << " form " << int(c.lsFlag) << "/" << int(c.mscFicFlag);
    }
}

TEST_F(MultiplexUpdate, FECSchemeSetsEveryPacketNodeOfEveryService) {
    ServiceNode *s1 = Service(0x1001);
    Audio(s1, 3);
    Packet(s1, 16, 3);
    // In sub-channel 4, so it must be left out between two nodes that match. The audio node in
    // sub-channel 3 is left out for its kind.
    Packet(s1, 17, 4);
    Packet(s1, 18, 3);
    ServiceNode *s2 = Service(0x1002);
    Packet(s2, 32, 3);

    auto withScheme = [](const auto &n) {
        // Kinds without an FECScheme field count as not reached.
        if constexpr (requires { n.FECScheme; })
            return n.FECScheme == 2;
        else
            return false;
    };
    FECEntry entry{};
    entry.FECScheme = 2;
    // No node lies in sub-channel 5, so the update reports false and leaves all schemes at 0.
    entry.SubChId = 5;
    EXPECT_FALSE(UpdateFECScheme(&head, &entry));
    EXPECT_EQ(NodesWhere(withScheme), Names{});
    entry.SubChId = 3;
    EXPECT_TRUE(UpdateFECScheme(&head, &entry));
    // The search continues past the first match and past the first service, in contrast to the
    // sub-channel organisation, which ends at the first service holding the sub-channel.
    EXPECT_EQ(NodesWhere(withScheme), (Names{"s1.sc16", "s1.sc18", "s2.sc32"}));
}

} // namespace
