// What every FIG decoder has in common, as one table over all of them: a
// FIG that changes the database while one exists does nothing without
// one, and a FIG whose data field is the header byte alone does nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "database/store.h"
#include "decoder/fig_decoders.h"
#include "support/fig_builder.h"
#include "support/stdout_capture.h"
#include "support/trace_capture.h"

namespace {

struct DecoderCase {
    const char *name;
    uint8_t type;
    FigDecoder decoder;
    Bytes fig; // one that changes the fixture's database or traces
};

// In table order each FIG finds what it refers to: the services and the
// packet component below, the ensemble identifier of FIG 0/0 for FIG 1/0,
// the packet sub-channel of FIG 0/3 for FIG 0/14.
std::vector<DecoderCase> EveryDecoder() {
    return {
        {"0/0", 0, DecodeFIG0_0, Fig0(0, {0x4F, 0xFE, 0x00, 0x00})},
        {"0/1", 0, DecodeFIG0_1, Fig0(1, {0x06, 0xAB, 0x5A})},
        {"0/2", 0, DecodeFIG0_2, Fig0(2, {0x40, 0x03, 0x01, 0x00, 0x0E})},
        {"0/3", 0, DecodeFIG0_3, Fig0(3, {0x06, 0x30, 0xBC, 0x1F, 0xFE})},
        {"0/5", 0, DecodeFIG0_5, Fig0(5, {0x01, 0x08})},
        {"0/8", 0, DecodeFIG0_8, Fig0(8, {0x40, 0x01, 0x03, 0x01})},
        {"0/9", 0, DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01, 0x82, 0xE1, 0x40, 0x01, 0x40, 0x02})},
        {"0/10", 0, DecodeFIG0_10, Fig0(10, {0xBB, 0xF5, 0x1C, 0x22, 0xD7, 0x60})},
        {"0/13", 0, DecodeFIG0_13, Fig0(13, {0x40, 0x01, 0x02, 0xB4, 0x62, 0x0C, 0x3C, 0x00, 0x40})},
        {"0/14", 0, DecodeFIG0_14, Fig0(14, {0x1D})},
        {"0/16", 0, DecodeFIG0_16, Fig0(16, {0x40, 0x01, 0x12, 0x34, 0xFE, 0x40, 0x02, 0x56, 0x78})},
        {"0/17", 0, DecodeFIG0_17, Fig0(17, {0x40, 0x01, 0x70, 0x0F, 0x1F, 0xE3})},
        {"0/18", 0, DecodeFIG0_18, Fig0(18, {0x40, 0x01, 0x00, 0x12, 0x02, 0xFF, 0x01})},
        {"0/19", 0, DecodeFIG0_19, Fig0(19, {0x01, 0x00, 0x02, 0x05})},
        {"0/31", 0, DecodeFIG0_31, Fig0(31, {0, 255, 2, 0, 0, 9})},
        {"1/0", 1, DecodeFIG1_0, Fig1(0, 0, U16(0x4FFE) + Label16("Ensemble") + U16(0xFF00))},
        {"1/1", 1, DecodeFIG1_1, Fig1(1, 0, U16(0x4001) + Label16("Service") + U16(0xF000))},
        {"1/4", 1, DecodeFIG1_4, Fig1(4, 0, Bytes{0x70} + U16(0x4001) + Label16("Component") + U16(0xF800))},
        {"1/5", 1, DecodeFIG1_5, Fig1(5, 0, U32(0xE1C0FFEE) + Label16("Data") + U16(0x00FF))},
    };
}

// Every byte the decoders can reach from the root: the root record and
// every service and component node, in list order.
Bytes Snapshot() {
    Bytes bytes;
    auto add = [&bytes](const void *record, size_t size) {
        const auto *p = static_cast<const uint8_t *>(record);
        bytes.insert(bytes.end(), p, p + size);
    };
    add(DataBase.Mci, sizeof(MCI));
    for (ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
        add(s, sizeof *s);
        for (StmAudNode *n = s->StmAudList; n; n = n->Next) add(n, sizeof *n);
        for (StmDataNode *n = s->StmDataList; n; n = n->Next) add(n, sizeof *n);
        for (FIDCNode *n = s->FIDCList; n; n = n->Next) add(n, sizeof *n);
        for (SCNode *n = s->SCList; n; n = n->Next) add(n, sizeof *n);
    }
    return bytes;
}

class FigDecoderTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FIC_Init());
        // Programme service 0x4001 (audio in sub-channel 1, packet SCId
        // 0x063), data service 0xE1C0FFEE (packet SCId 0x080).
        RunFig0(DecodeFIG0_2, Fig0(2, {0x40, 0x01, 0x02, 0x00, 0x06, 0xC1, 0x8E}));
        RunFig0(DecodeFIG0_2, Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC2, 0x00}, 1));
    }
    void TearDown() override {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
    }
};

} // namespace

// Through the dispatch, which holds the only test for a database. With
// the database there, the same FIGs each change it or trace a line, so the
// silence without one is the test's doing.
TEST_F(FigDecoderTable, NothingHappensWithoutADatabase) {
    std::vector<std::string> noEffect; // checked once standard output is back
    for (const DecoderCase &c : EveryDecoder()) {
        const Bytes before = Snapshot();
        TraceCapture trace;
        StdoutCapture out;
        DispatchFig(c.type, c.fig);
        const bool printed = !out.Text().empty();
        if (Snapshot() == before && trace.Text().empty() && !printed) noEffect.push_back(c.name);
    }
    EXPECT_EQ(noEffect, std::vector<std::string>{}) << "these do nothing even with a database";
    FreeDataBaseMemory(DataBase.ServiceListHead);
    FIC_DeInit();
    TraceCapture trace;
    StdoutCapture out;
    for (const DecoderCase &c : EveryDecoder()) DispatchFig(c.type, c.fig);
    EXPECT_EQ(trace.Text(), "");
    EXPECT_EQ(out.Text(), "");
    ASSERT_TRUE(FIC_Init()); // for TearDown
}

// The header byte alone (its length one): no entry, no field to read.
TEST_F(FigDecoderTable, TheHeaderByteAloneDoesNothing) {
    const Bytes before = Snapshot();
    TraceCapture trace;
    StdoutCapture out;
    std::vector<std::string> changed;
    for (const DecoderCase &c : EveryDecoder()) {
        RunDecoder(c.decoder, Bytes{c.fig[0]}, c.type == 0 ? (c.fig[0] >> 5) & 1 : c.fig[0] & 0xF0);
        if (Snapshot() != before) changed.push_back(c.name);
    }
    const std::string printed = out.Text();
    EXPECT_EQ(changed, std::vector<std::string>{});
    EXPECT_EQ(trace.Text(), "");
    EXPECT_EQ(printed, "");
}
