// The keyed lookups beside the lists answer what the list walks answer:
// the first match in list order, also where keys repeat across services,
// after a key has changed, and past the index's capacity (where the walks
// take over). Each case runs on the store's own list with the fast paths
// on and off and must give the same results and the same records.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/db_alloc.h"
#include "database/fast_paths.h"
#include "database/index.h"
#include "database/store.h"
#include "database/update.h"

namespace {

using Results = std::vector<uint32_t>;

// Each call links a new node at the tail, even for an SId the list already holds; the cases rely
// on this to get repeated keys.
ServiceNode *Service(uint32_t sid) { return AddService(DataBase.ServiceListHead, 0, sid, 0); }

SCNode *Packet(ServiceNode *service, uint16_t scId) {
    ServiceOrgEntry entry{};
    entry.SCId = scId;
    return AddSCNode(service, &entry);
}

StmDataNode *Data(ServiceNode *service, uint8_t subChId) {
    ServiceOrgEntry entry{};
    entry.SubChId = subChId;
    return AddStmDataNode(service, &entry);
}

// Every field the cases write, of every node, in list order.
void Walk(Results &out) {
    // The walk starts behind the list head, which carries no service of its own. The values are
    // appended flat, without separators, so a missing or extra node shows as a difference in
    // length or as shifted values.
    for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
        out.insert(out.end(), {s->SId, s->ProgTypeValid, s->LabelValid});
        for (const StmAudNode *n = s->StmAudList; n; n = n->Next)
            out.insert(out.end(), {n->SubChId, n->StartAddr, n->SCIdS, n->Language});
        for (const SCNode *n = s->SCList; n; n = n->Next)
            out.insert(out.end(), {n->SCId, n->SubChId, n->StartAddr, n->PacketAddr, n->SCIdS, n->Language});
        for (const StmDataNode *n = s->StmDataList; n; n = n->Next)
            out.insert(out.end(), {n->SubChId, n->StartAddr, n->SCIdS, n->Language});
    }
}

uint32_t SubChOrg(uint8_t subChId, uint16_t startAddr) {
    SubChOrgEntry e{};
    e.SubChId = subChId;
    e.StartAddr = startAddr;
    return UpdateSubChOrg(DataBase.ServiceListHead, &e);
}

uint32_t PacketMode(uint16_t scId, uint8_t subChId, uint16_t address) {
    PacketModeEntry e{};
    e.SCId = scId;
    e.SubChId = subChId;
    e.PacketAddr = address;
    return UpdatePacketMode(DataBase.ServiceListHead, &e);
}

// LSFlag is fixed at 1, the long form, in which the component is named by its SCId and not by a
// sub-channel.
uint32_t GlobalDef(uint32_t sid, uint16_t scId, uint8_t scIdS) {
    GlobalDefEntry e{};
    e.SId = sid;
    e.LSFlag = 1;
    e.SCId = scId;
    e.SCIdS = scIdS;
    return UpdateGlobalDef(DataBase.ServiceListHead, &e);
}

// One number fills both keys and lsFlag tells which one counts: the cases pass an SCId with 1 and
// a sub-channel with 0. The key not meant is still set, cut to 8 bits: Language(1, 0x200, 3)
// leaves SubChId at 0.
uint32_t Language(uint8_t lsFlag, uint16_t scIdOrSubCh, uint8_t language) {
    LanguageEntry e{};
    e.LSFlag = lsFlag;
    e.SCId = scIdOrSubCh;
    e.SubChId = static_cast<uint8_t>(scIdOrSubCh);
    e.Language = language;
    return UpdateLanguage(DataBase.ServiceListHead, &e);
}

uint32_t ProgType(uint16_t sid) {
    ProgTypeEntry e{};
    e.SId = sid;
    return UpdateProgType(DataBase.ServiceListHead, &e);
}

uint32_t Label(uint16_t sid) {
    ServiceLabelEntry e{};
    e.SId = sid;
    return SetServiceLabel(DataBase.ServiceListHead, &e);
}

struct Case {
    const char *name;
    // Played twice per comparison, each time on an empty list, so a case must build all it needs
    // and keep nothing between calls.
    std::function<void(Results &)> run; // builds the list, appends the operations' results
};

// SharedKeysGoToTheFirstServiceInListOrder picks its case by position (index 1), so a new case
// belongs at the end.
const std::vector<Case> kCases = {
    {"an SId held by two services: the first answers, a global definition reaches both",
     [](Results &r) {
         // Another service stands between the two holders of 0x4001, so the second is reached only
         // by walking on past a different SId.
         ServiceNode *a = Service(0x4001);
         Service(0x4002);
         ServiceNode *b = Service(0x4001);
         Packet(a, 0x101);
         Packet(b, 0x101);
         r.push_back(ProgType(0x4001));
         r.push_back(Label(0x4001));
         r.push_back(Label(0x4001));
         r.push_back(GlobalDef(0x4001, 0x101, 5));
         // No service has 0x4003: a miss has to give the same result both ways too.
         r.push_back(ProgType(0x4003));
     }},
    {"an SCId and a sub-channel shared by services: the first in list order",
     [](Results &r) {
         ServiceNode *a = Service(0x4001);
         ServiceNode *b = Service(0x4002);
         AddStmAudNode(b, 7, 0, 0, 0);
         Packet(a, 0x200);
         Packet(b, 0x200);
         // The node of b is added before that of a, so order of adding and list order disagree. An
         // index that kept whichever node came first in time would answer b for sub-channel 9,
         // where the walk answers a.
         Data(b, 9);
         Data(a, 9);
         r.push_back(PacketMode(0x200, 7, 11)); // the packet node of a moves into sub-channel 7
         r.push_back(SubChOrg(7, 99));          // now a holds sub-channel 7 first
         r.push_back(SubChOrg(9, 98));
         r.push_back(Language(1, 0x200, 3));
         r.push_back(Language(0, 9, 4));
         r.push_back(Language(0, 7, 5));
         r.push_back(PacketMode(0x200, 8, 12)); // and out of it again
         // With the packet node of a now in sub-channel 8, the audio stream of b is the first
         // holder of 7 again; an entry left over from the move would still point at a.
         r.push_back(SubChOrg(7, 97));
         r.push_back(SubChOrg(63, 1));
         r.push_back(PacketMode(0x201, 7, 1));
     }},
    {"a node added after a lookup is found by the next one",
     [](Results &r) {
         ServiceNode *a = Service(0x4001);
         // Both lookups miss, as the service has no component yet. If a miss were remembered, the
         // same keys would still fail once the packet node is there.
         r.push_back(SubChOrg(3, 1));
         r.push_back(PacketMode(0x300, 3, 1));
         Packet(a, 0x300);
         r.push_back(PacketMode(0x300, 3, 2));
         r.push_back(SubChOrg(3, 2));
         Service(0x4009);
         r.push_back(ProgType(0x4009));
     }},
    {"more services and packet nodes than the index holds: the walks answer",
     [](Results &r) {
         for (uint32_t i = 0; i < kIndexServices + 2; ++i) Packet(Service(0x5000 + i), static_cast<uint16_t>(i));
         for (uint32_t i = 0; i < kIndexServices + 2; i += 37) {
             r.push_back(ProgType(static_cast<uint16_t>(0x5000 + i)));
             // The mask keeps the sub-channel within 0 to 63, as i can run past that: 74 would
             // become 10.
             r.push_back(PacketMode(static_cast<uint16_t>(i), static_cast<uint8_t>(i & 63), 5));
             r.push_back(GlobalDef(0x5000 + i, static_cast<uint16_t>(i), 2));
         }
         r.push_back(SubChOrg(40, 3));
     }},
};

Results Play(const Case &c, bool fastPaths) {
    DbSetFastPaths(fastPaths);
    Results results;
    c.run(results);
    // The records are read before the list is freed, and follow the operations' results in the
    // same vector, so one comparison covers both.
    Walk(results);
    FreeDataBaseMemory(DataBase.ServiceListHead);
    // The next play, and the fixture's TearDown, need a list they can use again after the nodes
    // are gone.
    ResetDataBase();
    DbSetFastPaths(true);
    return results;
}

class DatabaseIndex : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FIC_Init()); }
    // Runs even when the assertion in SetUp fails. The nodes are freed while the library is still
    // initialised.
    void TearDown() override {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
    }
};

TEST_F(DatabaseIndex, AnswersLikeTheListWalks) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Results fast = Play(c, true);
        const Results walked = Play(c, false);
        EXPECT_EQ(fast, walked);
        // Two empty vectors would compare equal, so this makes sure the case produced something.
        EXPECT_FALSE(fast.empty());
    }
}

// The sub-channel case by value, so that both ways cannot be wrong alike.
TEST_F(DatabaseIndex, SharedKeysGoToTheFirstServiceInListOrder) {
    const Results r = Play(kCases[1], true);
    // Eight updates that find a holder, then two misses: sub-channel 63 and SCId 0x201 are in no
    // node. The record fields that Walk appends come after these ten and are not compared here.
    const Results expected = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
    ASSERT_GE(r.size(), expected.size());
    EXPECT_EQ(Results(r.begin(), r.begin() + expected.size()), expected);
}

// What the list walks find first, for every key the index holds.
struct FirstFound {
    std::vector<const ServiceNode *> bySId, bySubCh, byStreamSubCh;
    std::vector<const SCNode *> bySCId;
    bool operator==(const FirstFound &) const = default;
};

// Small ranges make keys repeat: more than 30 services on 12 SIds cannot all differ. The test must
// draw its keys from these same ranges, as Walked ignores others.
constexpr uint32_t kSIds = 12;
constexpr uint16_t kSCIds = 24;

FirstFound Walked() {
    FirstFound f{std::vector<const ServiceNode *>(kSIds), std::vector<const ServiceNode *>(64),
                 std::vector<const ServiceNode *>(64), std::vector<const SCNode *>(kSCIds)};
    for (const ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
        if (s->SId >= 0x4000 && s->SId < 0x4000 + kSIds && !f.bySId[s->SId - 0x4000]) f.bySId[s->SId - 0x4000] = s;
        // Fills a slot only while it is null, so the earliest service in the list keeps it; later
        // holders change nothing.
        auto mark = [&](std::vector<const ServiceNode *> &table, uint8_t subCh) {
            if (subCh < 64 && !table[subCh]) table[subCh] = s;
        };
        for (const StmAudNode *n = s->StmAudList; n; n = n->Next) mark(f.bySubCh, n->SubChId), mark(f.byStreamSubCh, n->SubChId);
        for (const SCNode *n = s->SCList; n; n = n->Next) {
            mark(f.bySubCh, n->SubChId);
            if (n->SCId < kSCIds && !f.bySCId[n->SCId]) f.bySCId[n->SCId] = n;
        }
        for (const StmDataNode *n = s->StmDataList; n; n = n->Next) mark(f.bySubCh, n->SubChId), mark(f.byStreamSubCh, n->SubChId);
    }
    return f;
}

FirstFound Indexed() {
    FirstFound f{std::vector<const ServiceNode *>(kSIds), std::vector<const ServiceNode *>(64),
                 std::vector<const ServiceNode *>(64), std::vector<const SCNode *>(kSCIds)};
    // An index that is not ready gives only nulls, which differs from Walked as soon as the list
    // has a service.
    if (!DbIndexReady(DataBase.ServiceListHead)) return f;
    for (uint32_t i = 0; i < kSIds; ++i) f.bySId[i] = DbIndexService(0x4000 + i);
    for (uint8_t c = 0; c < 64; ++c) f.bySubCh[c] = DbIndexSubChService(c), f.byStreamSubCh[c] = DbIndexStreamSubChService(c);
    for (uint16_t id = 0; id < kSCIds; ++id) f.bySCId[id] = DbIndexPacketNode(id);
    return f;
}

// Nodes added to any service in any order, SIds and SCIds held twice, and
// packet-mode components moved between sub-channels: after every step the
// index kept up to date (never rebuilt between the steps) answers what the
// walks find first.
TEST_F(DatabaseIndex, KeptUpToDateAsNodesAreAddedAndMoved) {
    ASSERT_TRUE(DbIndexReady(DataBase.ServiceListHead)); // built once, empty
    std::vector<ServiceNode *> services;
    // A fixed seed repeats the same steps on every run, so a failing step number can be
    // reproduced.
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // cycles. n must not be 0.
        return (state >> 16) % n;
    };
    for (int step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        // The first step has to add a service, as there is none to pick. After that, of ten draws
        // 0 adds a service, 1 and 2 an audio stream, 3 a data stream, 4 to 6 a packet node, and 7
        // to 9 try to move one, which may find no such SCId.
        const uint32_t what = services.empty() ? 0 : next(10);
        if (what == 0) {
            services.push_back(Service(0x4000 + next(kSIds)));
        } else {
            ServiceNode *service = services[next(static_cast<uint32_t>(services.size()))];
            const uint8_t subCh = static_cast<uint8_t>(next(8));
            if (what <= 2) AddStmAudNode(service, subCh, 0, 0, 0);
            else if (what <= 3) Data(service, subCh);
            else if (what <= 6) Packet(service, static_cast<uint16_t>(next(kSCIds)));
            else PacketMode(static_cast<uint16_t>(next(kSCIds)), subCh, 1);
        }
        ASSERT_EQ(Indexed(), Walked());
        // Each service linked behind the last, which the index names.
        std::vector<ServiceNode *> listed;
        for (ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) listed.push_back(s);
        ASSERT_EQ(listed, services);
    }
    // At one step in ten, about 60 services are expected; far fewer would mean the steps hardly
    // tested repeated SIds.
    EXPECT_GT(services.size(), 30u);
}

} // namespace
