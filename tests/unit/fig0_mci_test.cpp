// FIG 0 multiplex configuration decoders (0/0, 0/1, 0/2, 0/3, 0/5, 0/8,
// 0/14) against the real database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/db_alloc.h"
#include "database/store.h"
#include "decoder/fig_decoders.h"
#include "support/fig_builder.h"
#include "support/stdout_capture.h"
#include "support/trace_capture.h"

namespace {

// Service 0x4001 with one component of every kind.
const Bytes kServices = Fig0(2, {0x40, 0x01, 0x05,
                                 0x00, 0x06,  // TMId 0: ASCTy 0, SubChId 1, primary
                                 0x45, 0x09,  // TMId 1: DSCTy 5, SubChId 2, CA
                                 0xBC, 0x14,  // TMId 2: DSCTy 0x3C, FIDCId 5
                                 0xC1, 0x8E,  // TMId 3: SCId 0x063, primary
                                 0xC4, 0x8C}); // TMId 3: SCId 0x123

// Packet-mode data for both packet components: 0x063 in sub-channel 7,
// 0x123 in sub-channel 8 with SCCA.
const Bytes kPacket063 = {0x06, 0x30, 0xBC, 0x1F, 0xFE};
const Bytes kPacket123 = {0x12, 0x3F, 0x05, 0x20, 0x01, 0xBE, 0xEF};

template <typename Node> Node *Nth(Node *node, int n) {
    while (node && n-- > 0) node = node->Next;
    return node;
}

template <typename Node> int Count(Node *node) {
    int n = 0;
    for (; node; node = node->Next) ++n;
    return n;
}

class Fig0MciTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FIC_Init()); }
    void TearDown() override {
        DbFailAllocation(0);
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
    }
    // Back to an empty database, as at the start of a run.
    void Fresh() {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        ASSERT_TRUE(ResetDataBase());
    }
    void FreshWithServices() {
        Fresh();
        RunFig0(DecodeFIG0_2, kServices);
        ASSERT_NE(Service(0x4001), nullptr);
    }
    ServiceNode *Service(uint32_t sid) { return FindService(DataBase.ServiceListHead, sid); }
    ServiceNode *First() { return DataBase.ServiceListHead->Next; }
    SCNode *Packet(uint16_t scid) {
        for (ServiceNode *s = First(); s; s = s->Next)
            for (SCNode *n = s->SCList; n; n = n->Next)
                if (n->SCId == scid) return n;
        return nullptr;
    }
};

TEST_F(Fig0MciTest, EnsembleIdentifierLatestWins) {
    RunFig0(DecodeFIG0_0, Fig0(0, {0xE1, 0x05, 0x00, 0x00}));
    EXPECT_EQ(DataBase.Mci->EId, 0xE105);
    RunFig0(DecodeFIG0_0, Fig0(0, {0x4F, 0xFE, 0x1F, 0xFF, 0xFF}, 1)); // flags and CIF count ignored
    EXPECT_EQ(DataBase.Mci->EId, 0x4FFE);
    RunFig0(DecodeFIG0_0, Fig0(0, {0x12}));  // identifier cut short
    EXPECT_EQ(DataBase.Mci->EId, 0x4FFE);
}

struct SubChExpect {
    uint16_t start;
    uint8_t form, optProt, tableIndex;
    uint16_t size;
};

TEST_F(Fig0MciTest, SubChannelOrganisationForms) {
    struct Case {
        const char *name;
        Bytes fig;
        SubChExpect audio1; // stream audio in sub-channel 1
        SubChExpect data2;  // stream data in sub-channel 2
    };
    const Case cases[] = {
        // Short form: table switch bit 6 of 0x5A dropped. Long form: 0xDA 0xC5
        // is option/level 0x16 as one value and size 0x2C5; second entry at byte 4.
        {"short then long", Fig0(1, {0x06, 0xAB, 0x5A, 0x0B, 0xFF, 0xDA, 0xC5}),
         {0x2AB, 0, 0, 0x1A, 0}, {0x3FF, 1, 0x16, 0, 0x2C5}},
        // The short form after a long one clears the long-form fields.
        {"long then short", Fig0(1, {0x07, 0xFF, 0xDA, 0xC5, 0x08, 0x01, 0x7F}),
         {0x3FF, 1, 0x16, 0, 0x2C5}, {0x001, 0, 0, 0x3F, 0}},
        {"long entry cut short", Fig0(1, {0x06, 0xAB, 0x5A, 0x0B, 0xFF, 0xDA}),
         {0x2AB, 0, 0, 0x1A, 0}, {0, 0, 0, 0, 0}},
        {"no entries", Fig0(1, {}), {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {"C/N and OE set", Bytes{0xC1, 0x06, 0xAB, 0x5A}, {0x2AB, 0, 0, 0x1A, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FreshWithServices();
        RunFig0(DecodeFIG0_1, c.fig);
        ServiceNode *s = Service(0x4001);
        const StmAudNode *a = s->StmAudList;
        const StmDataNode *d = s->StmDataList;
        EXPECT_EQ(a->StartAddr, c.audio1.start);
        EXPECT_EQ(a->SubChForm, c.audio1.form);
        EXPECT_EQ(a->OptProtLevel, c.audio1.optProt);
        EXPECT_EQ(a->TableIndex, c.audio1.tableIndex);
        EXPECT_EQ(a->SubChSize, c.audio1.size);
        EXPECT_EQ(d->StartAddr, c.data2.start);
        EXPECT_EQ(d->SubChForm, c.data2.form);
        EXPECT_EQ(d->OptProtLevel, c.data2.optProt);
        EXPECT_EQ(d->TableIndex, c.data2.tableIndex);
        EXPECT_EQ(d->SubChSize, c.data2.size);
    }
}

TEST_F(Fig0MciTest, ServiceDefinitionBuildsEveryComponentKind) {
    RunFig0(DecodeFIG0_2, kServices);
    ServiceNode *s = First();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Next, nullptr);
    EXPECT_EQ(s->SId, 0x4001u);
    EXPECT_EQ(s->PDFlag, 0);
    EXPECT_EQ(s->NumSCs, 5);

    ASSERT_EQ(Count(s->StmAudList), 1);
    EXPECT_EQ(s->StmAudList->ASCTy, 0);
    EXPECT_EQ(s->StmAudList->SubChId, 1);
    EXPECT_EQ(s->StmAudList->PSFlag, 1);
    EXPECT_EQ(s->StmAudList->CAFlag, 0);

    ASSERT_EQ(Count(s->StmDataList), 1);
    EXPECT_EQ(s->StmDataList->DSCTy, 5);
    EXPECT_EQ(s->StmDataList->SubChId, 2);
    EXPECT_EQ(s->StmDataList->PSFlag, 0);
    EXPECT_EQ(s->StmDataList->CAFlag, 1);

    ASSERT_EQ(Count(s->FIDCList), 1);
    EXPECT_EQ(s->FIDCList->DSCTy, 0x3C);
    EXPECT_EQ(s->FIDCList->FIDCId, 5);

    ASSERT_EQ(Count(s->SCList), 2);
    EXPECT_EQ(s->SCList->SCId, 0x063); // 0xC1 0x8E: 12 bits across the two bytes
    EXPECT_EQ(s->SCList->PSFlag, 1);
    EXPECT_EQ(s->SCList->CAFlag, 0);
    EXPECT_EQ(s->SCList->Next->SCId, 0x123);
}

TEST_F(Fig0MciTest, ServiceDefinitionEntryWalk) {
    struct Case {
        const char *name;
        std::vector<Bytes> figs;
        std::vector<uint32_t> sids;    // services in list order
        std::vector<int> audioCounts; // stream audio nodes of each
    };
    const Case cases[] = {
        {"32-bit SIds with P/D 1", {Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC1, 0x8E}, 1)},
         {0xE1C0FFEE}, {0}},
        {"NumSCs 0, next entry right after it",
         {Fig0(2, {0x40, 0x10, 0x00, 0x40, 0x11, 0x01, 0x00, 0x0C})}, {0x4010, 0x4011}, {0, 1}},
        // The known service's entry is skipped as 7 bytes; the next is read.
        {"known service skipped whole",
         {Fig0(2, {0x40, 0x01, 0x01, 0x00, 0x04}),
          Fig0(2, {0x40, 0x01, 0x03, 0x00, 0x20, 0x00, 0x24, 0x00, 0x28, 0x40, 0x02, 0x01, 0x00, 0x2C})},
         {0x4001, 0x4002}, {1, 1}},
        {"entry whose components do not fit is dropped",
         {Fig0(2, {0x40, 0x20, 0x00, 0x40, 0x21, 0x02, 0x00, 0x04, 0x00})}, {0x4020}, {0}},
        {"SId cut short", {Fig0(2, {0x40, 0x20, 0x00, 0x40})}, {0x4020}, {0}},
        {"32-bit SId cut short", {Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x00, 0xE1, 0xC0, 0xFF, 0xEF}, 1)},
         {0xE1C0FFEE}, {0}},
        {"no entries", {Fig0(2, {})}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        for (const Bytes &fig : c.figs) RunFig0(DecodeFIG0_2, fig);
        std::vector<uint32_t> sids;
        std::vector<int> audio;
        for (ServiceNode *s = First(); s; s = s->Next) {
            sids.push_back(s->SId);
            audio.push_back(Count(s->StmAudList));
        }
        EXPECT_EQ(sids, c.sids);
        EXPECT_EQ(audio, c.audioCounts);
    }
    Fresh();
    RunFig0(DecodeFIG0_2, Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC1, 0x8E}, 1));
    EXPECT_EQ(First()->PDFlag, 1);
    EXPECT_EQ(First()->SCList->SCId, 0x063);
}

TEST_F(Fig0MciTest, ServiceDefinitionAllocationFailures) {
    struct Case {
        const char *name;
        unsigned failingAllocation; // 1: the service node, 2: its first component
        Bytes component;
        const char *trace;
        const char *out;
    };
    const Case cases[] = {
        {"stream audio", 2, {0x00, 0x04}, "Fail to Add Stm Aud node\n", ""},
        {"packet mode", 2, {0xC1, 0x8E}, "", "Fail to Add SC node\n"},
        {"stream data passes silently", 2, {0x45, 0x08}, "", ""},
        {"FIDC passes silently", 2, {0x80, 0x14}, "", ""},
        // Without a service node no component operation is called.
        {"service node", 1, {0x00, 0x04}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Bytes fig = Fig0(2, {0x40, 0x30, 0x01}) + c.component + Bytes{0x40, 0x31, 0x01, 0x00, 0x08};
        TraceCapture trace;
        StdoutCapture out;
        DbFailAllocation(c.failingAllocation);
        RunFig0(DecodeFIG0_2, fig);
        DbFailAllocation(0);
        EXPECT_EQ(out.Text(), c.out);
        EXPECT_EQ(trace.Text(), c.trace);
        // The following entry is decoded normally.
        ServiceNode *next = Service(0x4031);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next->StmAudList, nullptr);
        EXPECT_EQ(next->StmAudList->SubChId, 2);
        EXPECT_EQ(Service(0x4030) != nullptr, c.failingAllocation != 1);
    }
}

TEST_F(Fig0MciTest, PacketModeWithAndWithoutSCCA) {
    const std::vector<Bytes> figs = {
        Fig0(3, {}) + kPacket063 + kPacket123, // len 13: 5-byte then 7-byte entry
        Fig0(3, {}) + kPacket123 + kPacket063, // SCCA does not leak into the next entry
    };
    for (const Bytes &fig : figs) {
        FreshWithServices();
        ASSERT_EQ(fig.size(), 13u);
        TraceCapture trace;
        RunFig0(DecodeFIG0_3, fig);
        EXPECT_EQ(trace.Text(), "");
        const SCNode *a = Packet(0x063);
        EXPECT_EQ(a->SubChId, 7);
        EXPECT_EQ(a->DSCTy, 0x3C);
        EXPECT_EQ(a->DGFlag, 1);
        EXPECT_EQ(a->PacketAddr, 0x3FE);
        EXPECT_EQ(a->SCCAFlag, 0);
        EXPECT_EQ(a->SCCA, 0);
        const SCNode *b = Packet(0x123);
        EXPECT_EQ(b->SubChId, 8);
        EXPECT_EQ(b->DSCTy, 5);
        EXPECT_EQ(b->DGFlag, 0);
        EXPECT_EQ(b->PacketAddr, 0x001);
        EXPECT_EQ(b->SCCAFlag, 1);
        EXPECT_EQ(b->SCCA, 0xBEEF);
    }
}

TEST_F(Fig0MciTest, PacketModeUnknownAndCutEntries) {
    FreshWithServices();
    TraceCapture trace;
    // Unknown SCId 0x7FF, then 0x063, then 0x123 without its last SCCA byte.
    Bytes fig = Fig0(3, {0x7F, 0xF0, 0x00, 0x00, 0x00}) + kPacket063 + Bytes(kPacket123.begin(), kPacket123.end() - 1);
    RunFig0(DecodeFIG0_3, fig);
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"SC Not Find\n"});
    EXPECT_EQ(Packet(0x063)->SubChId, 7);
    EXPECT_EQ(Packet(0x123)->SubChId, 0);
}

TEST_F(Fig0MciTest, LanguageForms) {
    FreshWithServices();
    RunFig0(DecodeFIG0_5, Fig0(5, {0x81, 0x23, 0x09,  // long form: SCId 0x123
                                   0x45, 0x08,        // short, FIDC 5
                                   0x01, 0x0A,        // short, sub-channel 1 (audio)
                                   0x02, 0x0B,        // short, sub-channel 2 (data)
                                   0x81, 0x23}));     // long form cut short
    ServiceNode *s = Service(0x4001);
    EXPECT_EQ(Packet(0x123)->Language, 0x09);
    EXPECT_EQ(Packet(0x063)->Language, 0);
    EXPECT_EQ(s->FIDCList->Language, 0x08);
    EXPECT_EQ(s->StmAudList->Language, 0x0A);
    EXPECT_EQ(s->StmDataList->Language, 0x0B);
    // The cut entry did not reach the record: it still holds the last whole one.
    EXPECT_EQ(DataBase.Language->Language, 0x0B);
    EXPECT_EQ(DataBase.Language->SCId, 0x123);
}

TEST_F(Fig0MciTest, GlobalDefinitionForms) {
    FreshWithServices();
    RunFig0(DecodeFIG0_2, Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC2, 0x00}, 1)); // SCId 0x080
    RunFig0(DecodeFIG0_8, Fig0(8, {0x40, 0x01, 0x03, 0x01,              // short, sub-channel 1
                                   0x40, 0x01, 0x84, 0x81, 0x23, 0xAA,  // long, SCId 0x123, ExtFlag
                                   0x40, 0x01, 0x06, 0x45}));           // short, FIDC 5
    ServiceNode *s = Service(0x4001);
    EXPECT_EQ(s->StmAudList->SCIdS, 3);
    EXPECT_EQ(s->StmDataList->SCIdS, 0);
    EXPECT_EQ(Packet(0x123)->SCIdS, 4);
    EXPECT_EQ(s->FIDCList->SCIdS, 6);

    RunFig0(DecodeFIG0_8, Fig0(8, {0xE1, 0xC0, 0xFF, 0xEE, 0x07, 0x80, 0x80}, 1));
    EXPECT_EQ(Packet(0x080)->SCIdS, 7);

    // ExtFlag entry without its reserved byte: dropped.
    RunFig0(DecodeFIG0_8, Fig0(8, {0x40, 0x01, 0x89, 0x80, 0x63}));
    EXPECT_EQ(Packet(0x063)->SCIdS, 0);
}

TEST_F(Fig0MciTest, FECSchemeTracesEveryEntry) {
    FreshWithServices();
    RunFig0(DecodeFIG0_3, Fig0(3, {}) + kPacket063 + kPacket123); // sub-channels 7 and 8
    TraceCapture trace;
    RunFig0(DecodeFIG0_14, Fig0(14, {0x1D, 0x22, 0xFF}));
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"Find FECScheme\n", "Find FECScheme\n", "FECScheme is Not Find\n"}));
    EXPECT_EQ(Packet(0x063)->FECScheme, 1);
    EXPECT_EQ(Packet(0x123)->FECScheme, 2);
}

// Every prefix of well-formed FIGs: nothing may be read beyond the data
// field (ASan build). Random bytes are the exhaustive framing test's.
TEST_F(Fig0MciTest, StaysInsideTheDataField) {
    struct Sample {
        FigDecoder decoder;
        Bytes fig;
    };
    const Sample samples[] = {
        {DecodeFIG0_0, Fig0(0, {0x4F, 0xFE, 0x00, 0x00})},
        {DecodeFIG0_1, Fig0(1, {0x06, 0xAB, 0x5A, 0x0B, 0xFF, 0xDA, 0xC5})},
        {DecodeFIG0_2, kServices},
        {DecodeFIG0_2, Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x02, 0xC1, 0x8E, 0x00, 0x04}, 1)},
        {DecodeFIG0_3, Fig0(3, {}) + kPacket063 + kPacket123},
        {DecodeFIG0_5, Fig0(5, {0x81, 0x23, 0x09, 0x45, 0x08})},
        {DecodeFIG0_8, Fig0(8, {0x40, 0x01, 0x84, 0x81, 0x23, 0xAA, 0x40, 0x01, 0x06, 0x45})},
        {DecodeFIG0_8, Fig0(8, {0xE1, 0xC0, 0xFF, 0xEE, 0x87, 0x80, 0x80, 0x00}, 1)},
        {DecodeFIG0_14, Fig0(14, {0x1D, 0x22})},
    };
    StdoutCapture out; // keeps failure lines of the noise out of the log
    TraceCapture trace;
    FreshWithServices();
    for (const Sample &s : samples) RunEveryPrefix(s.decoder, s.fig, (s.fig[0] >> 5) & 1);
    SUCCEED();
}

} // namespace
