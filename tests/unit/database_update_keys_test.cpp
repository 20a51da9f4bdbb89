// What every SId-keyed update operation has in common: the SId width it
// compares, and an empty or missing service list finding nothing.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "database/update.h"
#include "support/db_fixture.h"

namespace {

// One table row per operation: apply builds an entry around the SId and runs the operation, stored
// looks for the trace it leaves on a service.
struct SIdOperation {
    const char *name;
    bool wideSId; // the entry carries 32 bits
    // The operation's return value is dropped. UpdateGlobalDef answers true even when nothing
    // matched, so the test relies on what the nodes hold.
    std::function<void(ServiceNode *head, uint32_t sid)> apply;
    std::function<bool(const ServiceNode &service)> stored;
};

// Dereferences the first audio node without a check, so a service passed in must hold one. The
// test gives both of its services an audio node.
const StmAudNode &AudioOf(const ServiceNode &s) { return *s.StmAudList; }

const SIdOperation kSIdOperations[] = {
    {"UpdateProgNum", false,
     [](ServiceNode *head, uint32_t sid) {
         ProgNumEntry e{};
         // The entry has room for the low 16 bits only, which is why rows with wideSId false are
         // run with 0x1234 alone.
         e.SId = static_cast<uint16_t>(sid);
         UpdateProgNum(head, &e);
     },
     [](const ServiceNode &s) { return s.ProgNumValid == 1; }},
    {"UpdateProgType", false,
     [](ServiceNode *head, uint32_t sid) {
         ProgTypeEntry e{};
         e.SId = static_cast<uint16_t>(sid);
         UpdateProgType(head, &e);
     },
     [](const ServiceNode &s) { return s.ProgTypeValid == 1; }},
    {"UpdateAnnSupport", false,
     [](ServiceNode *head, uint32_t sid) {
         AnnSupportEntry e{};
         e.SId = static_cast<uint16_t>(sid);
         UpdateAnnSupport(head, &e);
     },
     [](const ServiceNode &s) { return s.AnnSupportValid == 1; }},
    {"SetServiceLabel", false,
     [](ServiceNode *head, uint32_t sid) {
         ServiceLabelEntry e{};
         e.SId = static_cast<uint16_t>(sid);
         SetServiceLabel(head, &e);
     },
     [](const ServiceNode &s) { return s.LabelValid == 1; }},
    {"SetDataServiceLabel", true,
     [](ServiceNode *head, uint32_t sid) {
         DataServiceLabelEntry e{};
         e.SId = sid;
         SetDataServiceLabel(head, &e);
     },
     [](const ServiceNode &s) { return s.LabelValid == 1; }},
    {"UpdateGlobalDef", true,
     [](ServiceNode *head, uint32_t sid) {
         GlobalDefEntry e{};
         e.SId = sid;
         // 6 serves as the mark, since a new node reads 0 there. SubChId 1 selects the audio node
         // that the test adds; LSFlag and MscFicFlag stay 0, the form that looks for a
         // sub-channel.
         e.SCIdS = 6;
         e.SubChId = 1;
         UpdateGlobalDef(head, &e);
     },
     [](const ServiceNode &s) { return AudioOf(s).SCIdS == 6; }},
    {"UpdateUserApp", true,
     [](ServiceNode *head, uint32_t sid) {
         UserAppEntry e{};
         e.SId = sid;
         // The mark is a count of 1 against the 0 of a new node. The remaining fields stay 0, as
         // they are in the audio node.
         e.NumUserApps = 1;
         UpdateUserApp(head, &e);
     },
     [](const ServiceNode &s) { return AudioOf(s).NumUserApps == 1; }},
    {"SetComponentLabel", true,
     [](ServiceNode *head, uint32_t sid) {
         CompLabelEntry e{};
         e.SId = sid;
         SetComponentLabel(head, &e);
     },
     [](const ServiceNode &s) { return AudioOf(s).LabelValid == 1; }},
};

using SIdMatch = DbFixture;

// A data service whose low 16 bits equal a programme service's SId stands
// first, so an entry compared on 16 bits only would land there.
TEST_F(SIdMatch, SixteenBitSIdsNeverMatchAThirtyTwoBitService) {
    for (const SIdOperation &op : kSIdOperations) {
        struct Case {
            uint32_t sid;
            bool inWide, inNarrow;
        };
        const Case narrowOnly[] = {{0x1234, false, true}};
        // 0x1234 must land in the narrow service only and 0xE0401234 in the wide one only.
        // 0x00401234 has the same low 16 bits as both and must reach neither.
        const Case both[] = {{0x1234, false, true}, {0xE0401234, true, false}, {0x00401234, false, false}};
        const Case *cases = op.wideSId ? both : narrowOnly;
        // Taken from the arrays themselves, because the pointer chosen above no longer knows its
        // length.
        const size_t count = op.wideSId ? std::size(both) : std::size(narrowOnly);
        for (size_t i = 0; i < count; ++i) {
            // Each case starts from fresh nodes. Marks would otherwise carry over, for example
            // between SetServiceLabel and SetDataServiceLabel, which are both recognised by
            // LabelValid.
            FreeDataBaseMemory(&head);
            ServiceNode *wide = Service(0xE0401234);
            Audio(wide, 1);
            ServiceNode *narrow = Service(0x1234);
            Audio(narrow, 1);
            op.apply(&head, cases[i].sid);
            // Both services are examined each time, so an update that reaches the wrong one, or
            // both, fails too.
            EXPECT_EQ(op.stored(*wide), cases[i].inWide) << op.name << " " << std::hex << cases[i].sid;
            EXPECT_EQ(op.stored(*narrow), cases[i].inNarrow) << op.name << " " << std::hex << cases[i].sid;
        }
    }
}

// Each operation's "nothing stored" answer, for an empty list and for no
// list at all.
TEST_F(SIdMatch, AnEmptyOrMissingListFindsNothing) {
    // Zeroed entries are enough, as there is no node for them to match.
    SubChOrgEntry subChOrg{};
    PacketModeEntry packetMode{};
    LanguageEntry language{};
    GlobalDefEntry globalDef{};
    UserAppEntry userApp{};
    FECEntry fec{};
    ProgNumEntry progNum{};
    ProgTypeEntry progType{};
    AnnSupportEntry annSupport{};
    AnnSwitchEntry annSwitch{};
    ServiceLabelEntry serviceLabel{};
    CompLabelEntry compLabel{};
    DataServiceLabelEntry dataLabel{};
    // The cast gives both elements the same type; a bare nullptr beside &head would leave the
    // list's element type undeducible.
    for (ServiceNode *list : {&head, static_cast<ServiceNode *>(nullptr)}) {
        SCOPED_TRACE(list ? "empty list" : "no list");
        EXPECT_FALSE(UpdateSubChOrg(list, &subChOrg));
        EXPECT_FALSE(UpdatePacketMode(list, &packetMode));
        EXPECT_FALSE(UpdateLanguage(list, &language));
        // The one operation in this loop that reports true without a match, so its result cannot
        // be used to detect an unknown SId.
        EXPECT_TRUE(UpdateGlobalDef(list, &globalDef));
        EXPECT_FALSE(UpdateUserApp(list, &userApp));
        EXPECT_FALSE(UpdateFECScheme(list, &fec));
        EXPECT_FALSE(UpdateProgNum(list, &progNum));
        EXPECT_FALSE(UpdateProgType(list, &progType));
        EXPECT_FALSE(UpdateAnnSupport(list, &annSupport));
        EXPECT_FALSE(UpdateAnnSwitch(list, &annSwitch));
        // The label operations answer with a status value instead of a bool.
        EXPECT_EQ(SetServiceLabel(list, &serviceLabel), kLabelNotFound);
        EXPECT_EQ(SetComponentLabel(list, &compLabel), kLabelNotFound);
        EXPECT_EQ(SetDataServiceLabel(list, &dataLabel), kLabelNotFound);
    }
    // Kept out of the loop because it is tried with a null target only, not with the empty list.
    EnsLabelEntry ensLabel{};
    EXPECT_EQ(SetEnsembleLabel(nullptr, &ensLabel), kLabelNotFound);
}

} // namespace
