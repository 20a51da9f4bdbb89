#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/fic_ring.h"
#include "database/db_alloc.h"
#include "database/store.h"
#include "support/db_fixture.h"
#include "support/trace_capture.h"

namespace {

// A snapshot: address is the pointer's value at the time StoreRecords ran, so a view taken before
// FIC_Init or FIC_DeInit does not follow the change. size is that of the pointed-to type and
// bounds what the tests compare or overwrite.
struct RecordView {
    const char *name;
    void *address;
    size_t size;
};

// Every record of the store, in the order FIC_Init allocates them.
std::vector<RecordView> StoreRecords() {
    // The position of a row carries meaning: row i stands for allocation i + 1, which the failure
    // test uses to tell held records from missing ones. A record added to FIC_Init needs its row
    // at the same place, and the literal 18s in the tests below change with it.
    DataBaseRecords &d = DataBase;
    return {
        {"Mci", d.Mci, sizeof(MCI)},
        {"ServiceListHead", d.ServiceListHead, sizeof(ServiceNode)},
        {"EnsLabel", d.EnsLabel, sizeof(EnsLabelEntry)},
        {"Ensemble", d.Ensemble, sizeof(EnsembleEntry)},
        {"SubChOrg", d.SubChOrg, sizeof(SubChOrgEntry)},
        {"ServiceOrg", d.ServiceOrg, sizeof(ServiceOrgEntry)},
        {"PacketMode", d.PacketMode, sizeof(PacketModeEntry)},
        {"Language", d.Language, sizeof(LanguageEntry)},
        {"GlobalDef", d.GlobalDef, sizeof(GlobalDefEntry)},
        {"UserAppInfo", d.UserAppInfo, sizeof(UserAppEntry)},
        {"FEC", d.FEC, sizeof(FECEntry)},
        {"ProgNum", d.ProgNum, sizeof(ProgNumEntry)},
        {"ProgType", d.ProgType, sizeof(ProgTypeEntry)},
        {"AnnSupport", d.AnnSupport, sizeof(AnnSupportEntry)},
        {"AnnSwitchInfo", d.AnnSwitchInfo, sizeof(AnnSwitchEntry)},
        {"ServiceLabel", d.ServiceLabel, sizeof(ServiceLabelEntry)},
        {"CompLabel", d.CompLabel, sizeof(CompLabelEntry)},
        {"DataServiceLabel", d.DataServiceLabel, sizeof(DataServiceLabelEntry)},
    };
}

// FIC_Init's allocations after the records: the ring's control block and
// its storage.
constexpr unsigned kRingAllocations = 2;

// Looks at raw storage, so padding between fields counts as well. A size of 0 gives true.
bool AllBytesAre(const void *record, size_t size, uint8_t value) {
    const auto *bytes = static_cast<const uint8_t *>(record);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != value) return false;
    return true;
}

// The root with its ServiceList taken out: every other byte must be 0.
bool RootIsZeroApartFromServiceList(const MCI &root) {
    MCI copy;
    // memcpy brings the padding bytes along, which a plain assignment need not do, and the byte
    // check below reads them. Working on a copy leaves the live root linked to its head.
    std::memcpy(&copy, &root, sizeof copy);
    // Counts on a null pointer being stored as all zero bits, as it is on the usual platforms.
    copy.ServiceList = nullptr;
    return AllBytesAre(&copy, sizeof copy, 0);
}

// Reads the global pointers afresh on each call, so it can be asked before and after a release.
bool NoRecordHeld() {
    for (const RecordView &r : StoreRecords())
        if (r.address) return false;
    return true;
}

// Runs against the process-wide store; leaves it absent and checks that
// every record allocated during the test was released.
class StoreLifecycle : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so a test does not run on records
    // it did not create.
    void SetUp() override { ASSERT_TRUE(NoRecordHeld()) << "store left over by an earlier test"; }
    void TearDown() override {
        // Disarmed first, because a test that stopped at an ASSERT may have left a failure armed.
        DbFailAllocation(0);
        // The services go before FIC_DeInit, while the head that leads to them still exists. After
        // a test that released the store the head is null; the call then returns false, which is
        // of no interest here.
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
        EXPECT_TRUE(NoRecordHeld());
        EXPECT_EQ(FICRing, nullptr);
        // Catches blocks that no pointer in the store leads to any more, which NoRecordHeld cannot
        // see.
        EXPECT_EQ(DbLiveAllocations(), liveAtStart);
    }
    // The records, whether or not the ring could be created.
    void AllocateRecords() {
        // The result is left unchecked on purpose: tests using this helper need the records only,
        // and the loop below confirms those.
        FIC_Init();
        for (const RecordView &r : StoreRecords()) ASSERT_NE(r.address, nullptr) << r.name;
    }
    // Set while the fixture object is built, before SetUp and the test body. Tests compare against
    // it instead of 0, so blocks that were live earlier do not disturb the counts.
    const long liveAtStart = DbLiveAllocations();
    TraceCapture trace; // also keeps the init line off the test output
};

TEST_F(StoreLifecycle, InitCreatesZeroFilledRecordsAndTheRing) {
    ASSERT_TRUE(FIC_Init());
    for (const RecordView &r : StoreRecords()) {
        ASSERT_NE(r.address, nullptr) << r.name;
        // The root is left out of the all-zero check because its ServiceList points at the head;
        // it gets its own check after the loop.
        if (r.address != DataBase.Mci) {
            EXPECT_TRUE(AllBytesAre(r.address, r.size, 0)) << r.name;
        }
    }
    EXPECT_EQ(DataBase.Mci->ServiceList, DataBase.ServiceListHead);
    EXPECT_TRUE(RootIsZeroApartFromServiceList(*DataBase.Mci));
    EXPECT_NE(FICRing, nullptr);
    // 18 records plus the ring's two blocks, so 20 new allocations. An extra block would pass the
    // pointer checks but not this one.
    EXPECT_EQ(DbLiveAllocations() - liveAtStart, 18 + static_cast<long>(kRingAllocations));
    // Compares the complete output: exactly one line, with its line ending.
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"FIC_INIT ready\r\n"});
}

TEST_F(StoreLifecycle, InitAndDeInitCycledLeakNothing) {
    // The counts are compared inside the loop, so a leak is reported in the cycle where it first
    // appears and not as a sum at the end.
    for (int cycle = 0; cycle < 200; ++cycle) {
        ASSERT_TRUE(FIC_Init()) << "cycle " << cycle;
        ASSERT_TRUE(FIC_DeInit());
        ASSERT_TRUE(NoRecordHeld());
        ASSERT_EQ(FICRing, nullptr);
        ASSERT_EQ(DbLiveAllocations(), liveAtStart) << "cycle " << cycle;
    }
}

// Allocation n of FIC_Init fails, the ring's two included: the records
// before it stay held for FIC_DeInit, the failed one and those after it
// were never allocated, and the ring is not created (a ring whose storage
// cannot be had gives its control block back at once).
TEST_F(StoreLifecycle, FailureAtEachAllocationLeavesThePartForDeInit) {
    // Usable before FIC_Init, since only the number of rows matters here. With 18 records and two
    // ring allocations, failing runs from 1 to 20.
    const size_t recordCount = StoreRecords().size();
    for (unsigned failing = 1; failing <= recordCount + kRingAllocations; ++failing) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        trace.Clear();
        DbFailAllocation(failing);
        EXPECT_FALSE(FIC_Init());
        // Disarmed before the checks, so a failure that FIC_Init did not reach cannot hit a later
        // round.
        DbFailAllocation(0);
        const std::vector<RecordView> records = StoreRecords();
        for (size_t i = 0; i < records.size(); ++i) {
            // For failing = 3, rows 0 and 1 are held (1 < 3, 2 < 3) and row 2 onwards is null. For
            // 19 and 20, the ring's allocations, the condition holds for all 18 rows.
            const bool allocated = i + 1 < failing;
            EXPECT_EQ(records[i].address != nullptr, allocated) << records[i].name;
        }
        // The link needs both ends: with failing = 1 there is no root to read, and with failing =
        // 2 there is a root but no head yet.
        if (failing > 2) {
            EXPECT_EQ(DataBase.Mci->ServiceList, DataBase.ServiceListHead);
        }
        // failing = 5 leaves 4 records. failing = 20 gives 19, cut to 18, because the ring's
        // control block has been given back by then.
        const long recordsHeld = static_cast<long>(std::min<size_t>(failing - 1, recordCount));
        EXPECT_EQ(DbLiveAllocations() - liveAtStart, recordsHeld) << "the ring's blocks are not kept";
        EXPECT_EQ(FICRing, nullptr);
        // The ready line belongs to a complete initialisation; a partial one prints nothing.
        EXPECT_TRUE(trace.Lines().empty());

        EXPECT_TRUE(FIC_DeInit());
        EXPECT_TRUE(FIC_DeInit()); // nothing left to release twice
        EXPECT_TRUE(NoRecordHeld());
        EXPECT_EQ(DbLiveAllocations(), liveAtStart);
    }
}

// FIC_DeInit answers true whether or not it found something to release, so its result does not
// tell a caller if the store existed.
TEST_F(StoreLifecycle, DeInitWithNothingAllocatedOrTwiceIsHarmless) {
    EXPECT_TRUE(FIC_DeInit());
    AllocateRecords();
    EXPECT_TRUE(FIC_DeInit());
    EXPECT_TRUE(FIC_DeInit());
    EXPECT_TRUE(NoRecordHeld());
    EXPECT_EQ(DbLiveAllocations(), liveAtStart);
}

TEST_F(StoreLifecycle, SecondInitKeepsTheRecordsAndTheRingItHolds) {
    AllocateRecords();
    MCI *root = DataBase.Mci;
    ServiceNode *head = DataBase.ServiceListHead;
    FICRingControl *ring = FICRing;
    // Equal pointers alone would miss a block that the second FIC_Init allocated and then dropped;
    // the live count shows it.
    const long live = DbLiveAllocations();
    FIC_Init();
    EXPECT_EQ(FICRing, ring);
    EXPECT_EQ(DataBase.Mci, root);
    EXPECT_EQ(DataBase.ServiceListHead, head);
    EXPECT_EQ(DbLiveAllocations(), live);
}

TEST_F(StoreLifecycle, ResetZeroesEveryRecordAndKeepsRootAndHead) {
    AllocateRecords();
    const std::vector<RecordView> before = StoreRecords();
    // A non-zero pattern makes any byte that the reset skips visible. It also overwrites the
    // root's ServiceList, so the check at the end proves that the link is set again and not just
    // left alone.
    for (const RecordView &r : before) std::memset(r.address, 0xA5, r.size);
    DataBase.ServiceListHead->Next = nullptr; // the services are already released

    ASSERT_TRUE(ResetDataBase());

    const std::vector<RecordView> after = StoreRecords();
    for (size_t i = 0; i < after.size(); ++i) {
        // The records are cleared in place: pointers taken before a reset remain valid after it.
        EXPECT_EQ(after[i].address, before[i].address) << after[i].name;
        if (after[i].address != DataBase.Mci) {
            EXPECT_TRUE(AllBytesAre(after[i].address, after[i].size, 0)) << after[i].name;
        }
    }
    EXPECT_EQ(DataBase.Mci->ServiceList, DataBase.ServiceListHead);
    EXPECT_TRUE(RootIsZeroApartFromServiceList(*DataBase.Mci));
}

TEST_F(StoreLifecycle, ResetWithoutACompleteDatabaseChangesNothing) {
    // First case: no record exists at all.
    EXPECT_FALSE(ResetDataBase());

    DbFailAllocation(18); // the last entry record is missing
    EXPECT_FALSE(FIC_Init());
    DbFailAllocation(0);
    // Marks in the root and in an entry record. Records 1 to 17 are held at this point, so a reset
    // that cleared as it went and noticed the gap last would wipe them.
    DataBase.Mci->EId = 0xC0DE;
    DataBase.EnsLabel->EId = 0xBEEF;
    EXPECT_FALSE(ResetDataBase());
    EXPECT_EQ(DataBase.Mci->EId, 0xC0DE);
    EXPECT_EQ(DataBase.EnsLabel->EId, 0xBEEF);
}

TEST_F(StoreLifecycle, FreeingTheServicesKeepsRootAndEntryRecords) {
    AllocateRecords();
    ServiceNode *head = DataBase.ServiceListHead;
    // Non-zero marks in the root and in one entry record, to show that releasing the services
    // touches neither.
    DataBase.Mci->EId = 0xC0DE;
    DataBase.ProgNum->SId = 0x1234;
    // Taken before the three nodes below are added, so an equal count at the end means that those
    // three were released and nothing else was.
    const long live = DbLiveAllocations();
    ServiceOrgEntry entry{};
    ServiceNode *service = AddService(head, 0, 0x1234, 2);
    AddStmAudNode(service, 1, 0, 0, 0);
    AddSCNode(service, &entry);

    EXPECT_TRUE(FreeDataBaseMemory(head));
    EXPECT_EQ(head->Next, nullptr);
    EXPECT_EQ(DataBase.Mci->ServiceList, head);
    EXPECT_EQ(DataBase.Mci->EId, 0xC0DE);
    EXPECT_EQ(DataBase.ProgNum->SId, 0x1234);
    EXPECT_EQ(DbLiveAllocations(), live);
}

// ---- the service list and the component lists, on a local head ----

using ServiceList = DbFixture;

TEST_F(ServiceList, FreeReleasesEveryServiceAndComponent) {
    // Two audio and two packet nodes per service make sure that a list is followed to its end and
    // not just relieved of its first node.
    for (uint32_t sid : {0x1001u, 0x1002u, 0xE0401003u}) {
        ServiceNode *s = Service(sid);
        Audio(s, 1);
        Audio(s, 2);
        Data(s, 3);
        Fidc(s, 4);
        Packet(s, 5);
        Packet(s, 6);
    }
    // Each service is 1 service node plus 6 components, 7 blocks, so 21 for the three. The keys
    // differ within each list, so no add returns an existing node.
    EXPECT_EQ(DbLiveAllocations() - liveAtStart, 3 * 7);
    EXPECT_TRUE(FreeDataBaseMemory(&head));
    EXPECT_EQ(head.Next, nullptr);
    EXPECT_EQ(DbLiveAllocations(), liveAtStart);
}

// Released nodes are kept and handed out again, filled with zeros, still
// counted as allocations (and failing when the seam says so); FIC_DeInit
// gives them back to the heap.
TEST_F(ServiceList, ReleasedNodesComeBackZeroFilledAndCountedAsAllocations) {
    DbReleaseKeptNodes();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ServiceNode *s = Service(0x1001);
        StmAudNode *audio = Audio(s, 1, 3);
        SCNode *packet = Packet(s, 0x101, 2, 1);
        std::memset(s->Label, 'x', sizeof s->Label);
        std::memset(audio->Label, 'y', sizeof audio->Label);
        packet->PacketAddr = 77;
        EXPECT_EQ(DbLiveAllocations() - liveAtStart, 3);
        EXPECT_TRUE(FreeDataBaseMemory(&head));
        EXPECT_EQ(DbLiveAllocations(), liveAtStart);
        EXPECT_EQ(DbKeptNodes(), 3) << "the nodes of one run serve the next";

        ServiceNode *again = Service(0x1002);
        StmAudNode *audioAgain = Audio(again, 4);
        SCNode *packetAgain = Packet(again, 0x102);
        ServiceNode zeroService;
        std::memset(&zeroService, 0, sizeof zeroService);
        zeroService.SId = 0x1002;
        zeroService.StmAudList = audioAgain;
        zeroService.SCList = packetAgain;
        EXPECT_EQ(std::memcmp(again, &zeroService, sizeof zeroService), 0);
        StmAudNode zeroAudio;
        std::memset(&zeroAudio, 0, sizeof zeroAudio);
        zeroAudio.SubChId = 4;
        EXPECT_EQ(std::memcmp(audioAgain, &zeroAudio, sizeof zeroAudio), 0);
        SCNode zeroPacket;
        std::memset(&zeroPacket, 0, sizeof zeroPacket);
        zeroPacket.SCId = 0x102;
        EXPECT_EQ(std::memcmp(packetAgain, &zeroPacket, sizeof zeroPacket), 0);
        EXPECT_EQ(DbKeptNodes(), 0);

        // A kept node does not spare a planned failure.
        EXPECT_TRUE(FreeDataBaseMemory(&head));
        const long live = DbLiveAllocations();
        DbFailAllocation(1);
        EXPECT_EQ(AddService(&head, 0, 0x1003, 1), nullptr);
        EXPECT_EQ(head.Next, nullptr);
        EXPECT_EQ(DbLiveAllocations(), live);
        EXPECT_EQ(DbKeptNodes(), 3);
    }
    DbReleaseKeptNodes();
    EXPECT_EQ(DbKeptNodes(), 0);
}

TEST_F(StoreLifecycle, DeInitGivesTheKeptNodesBack) {
    AllocateRecords();
    ServiceOrgEntry entry{};
    ServiceNode *service = AddService(DataBase.ServiceListHead, 0, 0x1234, 2);
    AddStmAudNode(service, 1, 0, 0, 0);
    AddSCNode(service, &entry);
    EXPECT_TRUE(FreeDataBaseMemory(DataBase.ServiceListHead));
    EXPECT_EQ(DbKeptNodes(), 3);
    EXPECT_TRUE(FIC_DeInit());
    EXPECT_EQ(DbKeptNodes(), 0);
}

TEST_F(ServiceList, FreeOnAnEmptyListChangesNothingAndOnNoHeadFails) {
    ServiceNode before;
    // Keeps all bytes of the head, so a change to any of its other fields is noticed as well as
    // one to Next.
    std::memcpy(&before, &head, sizeof before);
    EXPECT_TRUE(FreeDataBaseMemory(&head));
    EXPECT_EQ(std::memcmp(&before, &head, sizeof head), 0);
    EXPECT_FALSE(FreeDataBaseMemory(nullptr));
}

TEST_F(ServiceList, AddServiceAppendsInCallOrderAndSetsOnlyItsFields) {
    struct Added {
        uint8_t pdFlag;
        uint32_t sid;
        uint8_t numSCs;
    };
    // The values differ from row to row, with a 32-bit SId between two short ones, so a swapped
    // order or a truncated SId shows in the comparison.
    const Added added[] = {{0, 0x1234, 3}, {1, 0xE0401234, 1}, {0, 0x5678, 15}};
    for (const Added &a : added) ASSERT_NE(AddService(&head, a.pdFlag, a.sid, a.numSCs), nullptr);

    ServiceNode *service = head.Next;
    for (const Added &a : added) {
        ASSERT_NE(service, nullptr);
        ServiceNode expected;
        // memset also clears the padding, which memcmp compares along with the fields.
        std::memset(&expected, 0, sizeof expected);
        expected.PDFlag = a.pdFlag;
        expected.SId = a.sid;
        expected.NumSCs = a.numSCs;
        // Next is copied from the node under test, so memcmp says nothing about it. The links are
        // checked by the walk itself: three nodes in call order, then null.
        expected.Next = service->Next;
        EXPECT_EQ(std::memcmp(&expected, service, sizeof expected), 0) << std::hex << a.sid;
        service = service->Next;
    }
    EXPECT_EQ(service, nullptr);
}

TEST_F(ServiceList, AddServiceFailureLeavesTheListUnchanged) {
    ServiceNode *first = Service(0x1001);
    const long live = DbLiveAllocations();
    // Arms the next allocation, which is the new service node.
    DbFailAllocation(1);
    EXPECT_EQ(AddService(&head, 0, 0x1002, 1), nullptr);
    EXPECT_EQ(head.Next, first);
    EXPECT_EQ(first->Next, nullptr);
    EXPECT_EQ(DbLiveAllocations(), live);

    // Without a head there is nowhere to append, and the unchanged count shows that no node was
    // left behind.
    EXPECT_EQ(AddService(nullptr, 0, 0x1003, 1), nullptr);
    EXPECT_EQ(DbLiveAllocations(), live);
}

TEST_F(ServiceList, FindServiceComparesAll32Bits) {
    EXPECT_EQ(FindService(nullptr, 0x1234), nullptr);
    EXPECT_EQ(FindService(&head, 0x1234), nullptr);

    // Placed ahead of the short SId: a comparison on the low 16 bits would return this node for
    // 0x1234.
    ServiceNode *wide = Service(0xE0401234);
    ServiceNode *narrow = Service(0x1234);
    Service(0x1234); // a second node with the same SId is never the answer
    struct Case {
        uint32_t sid;
        ServiceNode *expected;
    };
    // 0x00401234 shares its low half with both services, and 0xE0400000 its upper half with the
    // wide one. Neither may match.
    const Case cases[] = {
        {0x1234, narrow},
        {0xE0401234, wide},
        {0x00401234, nullptr},
        {0xE0400000, nullptr},
        {0x5678, nullptr},
    };
    for (const Case &c : cases) EXPECT_EQ(FindService(&head, c.sid), c.expected) << std::hex << c.sid;
}

// What each add operation takes from its arguments; everything else of a
// new node reads 0.
TEST_F(ServiceList, NewComponentNodesHoldOnlyTheirOwnFields) {
    ServiceNode *s = Service(0x1234);
    // One entry with all keys and types set to different values serves three of the adds. A node
    // that took a field not its own would differ from its zeroed expectation.
    ServiceOrgEntry entry{};
    entry.SCId = 0x123;
    entry.SId = 0x1234;
    entry.NumSCs = 4;
    entry.TMId = 3;
    entry.PSFlag = 1;
    entry.CAFlag = 1;
    entry.SubChId = 0x2A;
    entry.DSCTy = 0x3B;
    entry.ASCTy = 0x3C;
    entry.FIDCId = 0x15;

    StmAudNode audio;
    std::memset(&audio, 0, sizeof audio);
    audio.SubChId = 0x2A;
    audio.ASCTy = 0x3C;
    audio.PSFlag = 1;
    audio.CAFlag = 1;
    // The audio add takes its values as arguments and not from an entry. Comparing the whole node
    // also proves that Next is null, as this is the first node of its list.
    StmAudNode *gotAudio = AddStmAudNode(s, 0x2A, 0x3C, 1, 1);
    ASSERT_NE(gotAudio, nullptr);
    EXPECT_EQ(std::memcmp(&audio, gotAudio, sizeof audio), 0);

    StmDataNode data;
    std::memset(&data, 0, sizeof data);
    data.SubChId = 0x2A;
    data.DSCTy = 0x3B;
    data.PSFlag = 1;
    data.CAFlag = 1;
    StmDataNode *gotData = AddStmDataNode(s, &entry);
    ASSERT_NE(gotData, nullptr);
    EXPECT_EQ(std::memcmp(&data, gotData, sizeof data), 0);

    // The expectation holds FIDCId but no sub-channel, although the entry carries SubChId 0x2A.
    FIDCNode fidc;
    std::memset(&fidc, 0, sizeof fidc);
    fidc.FIDCId = 0x15;
    fidc.DSCTy = 0x3B;
    fidc.PSFlag = 1;
    fidc.CAFlag = 1;
    FIDCNode *gotFidc = AddFIDCNode(s, &entry);
    ASSERT_NE(gotFidc, nullptr);
    EXPECT_EQ(std::memcmp(&fidc, gotFidc, sizeof fidc), 0);

    // Sub-channel and DSCTy of a packet component come from FIG 0/3 only.
    SCNode packet;
    std::memset(&packet, 0, sizeof packet);
    packet.SCId = 0x123;
    packet.PSFlag = 1;
    packet.CAFlag = 1;
    SCNode *gotPacket = AddSCNode(s, &entry);
    ASSERT_NE(gotPacket, nullptr);
    EXPECT_EQ(std::memcmp(&packet, gotPacket, sizeof packet), 0);
}

// ---- the find-or-append rule, the same for the four lists ----

struct AudioList {
    using Node = StmAudNode;
    // List, Add and Key are the whole interface the typed tests use, so the same test body runs on
    // all four lists. A further component list needs these three and its name in ComponentKinds.
    static Node *List(const ServiceNode &s) { return s.StmAudList; }
    static Node *Add(ServiceNode *s, uint16_t key, uint8_t psFlag) {
        // Narrowed to 8 bits, which loses nothing for the single-digit keys used in the typed
        // tests.
        return AddStmAudNode(s, static_cast<uint8_t>(key), 0, psFlag, 0);
    }
    static unsigned Key(const Node &n) { return n.SubChId; }
};

// Keyed by SubChId like the audio list, but fed through an entry whose other fields stay 0.
struct DataList {
    using Node = StmDataNode;
    static Node *List(const ServiceNode &s) { return s.StmDataList; }
    static Node *Add(ServiceNode *s, uint16_t key, uint8_t psFlag) {
        ServiceOrgEntry e{};
        e.SubChId = static_cast<uint8_t>(key);
        e.PSFlag = psFlag;
        return AddStmDataNode(s, &e);
    }
    static unsigned Key(const Node &n) { return n.SubChId; }
};

// Here the key travels in FIDCId; the entry's SubChId stays 0 and plays no part.
struct FidcList {
    using Node = FIDCNode;
    static Node *List(const ServiceNode &s) { return s.FIDCList; }
    static Node *Add(ServiceNode *s, uint16_t key, uint8_t psFlag) {
        ServiceOrgEntry e{};
        e.FIDCId = static_cast<uint8_t>(key);
        e.PSFlag = psFlag;
        return AddFIDCNode(s, &e);
    }
    static unsigned Key(const Node &n) { return n.FIDCId; }
};

// SCId takes the 16-bit key without narrowing.
struct PacketList {
    using Node = SCNode;
    static Node *List(const ServiceNode &s) { return s.SCList; }
    static Node *Add(ServiceNode *s, uint16_t key, uint8_t psFlag) {
        ServiceOrgEntry e{};
        e.SCId = key;
        e.PSFlag = psFlag;
        return AddSCNode(s, &e);
    }
    static unsigned Key(const Node &n) { return n.SCId; }
};

// GoogleTest builds this fixture once per list kind. Because the base depends on the type
// parameter, the test bodies must reach members through this->.
template <typename Kind>
class ComponentList : public DbFixture {
protected:
    // Reads the list from its first node to the null Next, so the result shows order and length
    // together; an empty list gives an empty vector.
    std::vector<unsigned> Keys() {
        std::vector<unsigned> keys;
        for (auto *n = Kind::List(*service); n; n = n->Next) keys.push_back(Kind::Key(*n));
        return keys;
    }
    // Created after the DbFixture base is ready and before the test body, so this node is already
    // included in the live counts that the tests take.
    ServiceNode *service = Service(0x1234);
};

using ComponentKinds = ::testing::Types<AudioList, DataList, FidcList, PacketList>;
// Has to stand before the first TYPED_TEST of the suite.
TYPED_TEST_SUITE(ComponentList, ComponentKinds);

TYPED_TEST(ComponentList, NewKeysAreAppendedInCallOrder) {
    auto *first = TypeParam::Add(this->service, 5, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TypeParam::List(*this->service), first);
    ASSERT_NE(TypeParam::Add(this->service, 3, 0), nullptr);
    ASSERT_NE(TypeParam::Add(this->service, 9, 0), nullptr);
    // The keys are deliberately unsorted: prepending would give 9, 3, 5 and sorting 3, 5, 9.
    EXPECT_EQ(this->Keys(), (std::vector<unsigned>{5, 3, 9}));
}

TYPED_TEST(ComponentList, AKnownKeyReturnsTheExistingNodeUnchanged) {
    auto *first = TypeParam::Add(this->service, 5, 1);
    TypeParam::Add(this->service, 3, 1);
    const long live = DbLiveAllocations();
    // Same key with the other PSFlag, so a refresh of the existing node would turn its 1 into 0.
    auto *again = TypeParam::Add(this->service, 5, 0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->PSFlag, 1); // not refreshed from the second call
    EXPECT_EQ(this->Keys(), (std::vector<unsigned>{5, 3}));
    EXPECT_EQ(DbLiveAllocations(), live);
}

TYPED_TEST(ComponentList, FailedAllocationLeavesTheListUnchanged) {
    // First the empty list, where the service's own list pointer must stay null; further down a
    // list with one node, where that node's Next must.
    DbFailAllocation(1);
    EXPECT_EQ(TypeParam::Add(this->service, 5, 0), nullptr);
    EXPECT_EQ(TypeParam::List(*this->service), nullptr);

    // Succeeds without disarming, because the failure armed above was used up by the first add.
    TypeParam::Add(this->service, 5, 0);
    const long live = DbLiveAllocations();
    DbFailAllocation(1);
    EXPECT_EQ(TypeParam::Add(this->service, 7, 0), nullptr);
    DbFailAllocation(0);
    EXPECT_EQ(this->Keys(), (std::vector<unsigned>{5}));
    EXPECT_EQ(DbLiveAllocations(), live);
}

TYPED_TEST(ComponentList, NoServiceGivesNoNode) {
    const long live = DbLiveAllocations();
    EXPECT_EQ(TypeParam::Add(nullptr, 5, 0), nullptr);
    EXPECT_EQ(DbLiveAllocations(), live);
}

TEST_F(ServiceList, PacketKeysCompareAllSixteenBits) {
    ServiceNode *s = Service(0x1234);
    // 0x023 and 0x123 agree in their low 8 bits, so a key cut to a byte would return the first
    // node for the second add.
    SCNode *low = Packet(s, 0x023);
    SCNode *high = Packet(s, 0x123);
    EXPECT_NE(low, high);
    EXPECT_EQ(low->Next, high);
}

} // namespace
