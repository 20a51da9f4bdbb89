// FIG 1 label decoders (1/0, 1/1, 1/4, 1/5) against the real database, with
// the exact lines they print; and the basic recording decoded end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "database/store.h"
#include "decoder/fib.h"
#include "decoder/fig_decoders.h"
#include "support/fig_builder.h"
#include "support/stdout_capture.h"

namespace {

// Programme service 0x4001 (stream audio in sub-channel 1, packet SCId 0x063)
// and data service 0xE1C0FFEE (packet SCId 0x080).
const Bytes kServices = Fig0(2, {0x40, 0x01, 0x02, 0x00, 0x06, 0xC1, 0x8E});
const Bytes kDataService = Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC2, 0x00}, 1);

Bytes EnsembleLabel(uint16_t eid, const Bytes &label, uint8_t charsetCode = 0) {
    return Fig1(0, charsetCode, U16(eid) + label + U16(0xFF00));
}
Bytes ServiceLabel(uint16_t sid, const Bytes &label, uint8_t charsetCode = 0, uint16_t flags = 0xF000) {
    return Fig1(1, charsetCode, U16(sid) + label + U16(flags));
}
Bytes ComponentLabel(uint32_t sid, uint8_t scids, const Bytes &label, uint16_t flags = 0xF800) {
    const bool wide = sid > 0xFFFF;
    Bytes head{static_cast<uint8_t>((wide ? 0x80 : 0x00) | 0x70 | scids)}; // bits 6-4 ignored
    return Fig1(4, 0, head + (wide ? U32(sid) : U16(static_cast<uint16_t>(sid))) + label + U16(flags));
}
Bytes DataServiceLabel(uint32_t sid, const Bytes &label) {
    return Fig1(5, 0, U32(sid) + label + U16(0x00FF));
}

// Runs a label decoder and answers what it printed.
std::string Printed(FigDecoder decoder, const Bytes &fig, size_t len = SIZE_MAX) {
    StdoutCapture out;
    RunFig1(decoder, fig, len);
    return out.Text();
}

class Fig1LabelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FIC_Init()); }
    void TearDown() override {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
    }
    void AddServices() {
        RunFig0(DecodeFIG0_2, kServices);
        RunFig0(DecodeFIG0_2, kDataService);
        ASSERT_NE(Service(0xE1C0FFEE), nullptr);
    }
    MCI &Mci() { return *DataBase.Mci; }
    ServiceNode *Service(uint32_t sid) { return FindService(DataBase.ServiceListHead, sid); }
};

TEST_F(Fig1LabelTest, EnsembleLabelStoredOnceAfterTheIdentifier) {
    const Bytes label = Label16("B\x91sic Ensemble"); // EBU Latin bytes as broadcast
    const Bytes fig = EnsembleLabel(0x4FFE, label, 1);
    EXPECT_EQ(Printed(DecodeFIG1_0, fig), "Not find label of EId=20478\n");
    EXPECT_EQ(Mci().EnsLabelValid, 0);

    RunFig0(DecodeFIG0_0, Fig0(0, {0x4F, 0xFE, 0x00, 0x00}));
    EXPECT_EQ(Printed(DecodeFIG1_0, fig), " Find label of EId=20478 is B\x91sic Ensemble  \n");
    EXPECT_EQ(Mci().EnsLabelValid, 1);
    EXPECT_EQ(LabelText(Mci().EnsLabel), "B\x91sic Ensemble  ");
    EXPECT_EQ(Mci().EnsLabelCharFlags, 0xFF00);
    EXPECT_EQ(Mci().EnsLabelCharset, 0x10);

    // Already stored: silent, and the first label stays.
    EXPECT_EQ(Printed(DecodeFIG1_0, EnsembleLabel(0x4FFE, Label16("Other"))), "");
    EXPECT_EQ(LabelText(Mci().EnsLabel), "B\x91sic Ensemble  ");
}

TEST_F(Fig1LabelTest, ServiceLabelStoredOnceAfterTheService) {
    // Printable character flags right behind the label: a print that ran
    // past the sixteen bytes would show them.
    const Bytes fig = ServiceLabel(0x4001, Label16("ABCDEFGHIJKLMNOP"), 4, 0x5958);
    ASSERT_EQ(fig[0], 0x41);
    EXPECT_EQ(Printed(DecodeFIG1_1, fig), "Not find label of SId=16385\n");
    AddServices();
    EXPECT_EQ(Service(0x4001)->LabelValid, 0);
    // Sixteen characters and no terminator: exactly sixteen printed.
    EXPECT_EQ(Printed(DecodeFIG1_1, fig), " Find label of SId=16385 is ABCDEFGHIJKLMNOP\n");
    const ServiceNode *s = Service(0x4001);
    EXPECT_EQ(s->LabelValid, 1);
    EXPECT_EQ(LabelText(s->Label), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(s->LabelCharFlags, 0x5958);
    EXPECT_EQ(s->LabelCharset, 0x40);
    EXPECT_EQ(Printed(DecodeFIG1_1, ServiceLabel(0x4001, Label16("Second"))), "");
    EXPECT_EQ(LabelText(s->Label), "ABCDEFGHIJKLMNOP");
}

TEST_F(Fig1LabelTest, ComponentLabelBothForms) {
    // P/D 0: label bytes 4-19 (the last one 0x41 'A'), character flags 0x80 0x01.
    const Bytes narrow = ComponentLabel(0x4001, 0, Label16("Radio One Extra" "A"), 0x8001);
    ASSERT_EQ(narrow.size(), 22u);
    ASSERT_EQ(narrow[19], 0x41);
    ASSERT_EQ(narrow[20], 0x80);
    // P/D 1, SId with its top bit set: printed as a negative number.
    const Bytes wide = ComponentLabel(0xE1C0FFEE, 0, Label16("Data One"));
    ASSERT_EQ(wide.size(), 24u);
    EXPECT_EQ(Printed(DecodeFIG1_4, narrow), "Not find label of SId=16385\n");
    EXPECT_EQ(Printed(DecodeFIG1_4, wide), "Not find label of SId=-507445266\n");

    AddServices();
    EXPECT_EQ(Printed(DecodeFIG1_4, narrow), " Find label of SId=16385 is Radio One ExtraA\n");
    EXPECT_EQ(Printed(DecodeFIG1_4, wide), " Find label of SId=-507445266 is Data One        \n");
    EXPECT_EQ(Printed(DecodeFIG1_4, wide), ""); // already stored

    // SCIdS 0 of 0x4001 is its packet component for labels.
    const SCNode *packet = Service(0x4001)->SCList;
    EXPECT_EQ(packet->LabelValid, 1);
    EXPECT_EQ(LabelText(packet->Label), "Radio One ExtraA");
    EXPECT_EQ(packet->LabelCharFlags, 0x8001);
    const SCNode *data = Service(0xE1C0FFEE)->SCList;
    EXPECT_EQ(LabelText(data->Label), "Data One        ");
    EXPECT_EQ(data->LabelCharFlags, 0xF800);
    EXPECT_EQ(DataBase.CompLabel->PDFlag, 1);
    EXPECT_EQ(DataBase.CompLabel->SCIdS, 0);

    EXPECT_EQ(Printed(DecodeFIG1_4, ComponentLabel(0x4001, 9, Label16("None"))), "Not find label of SId=16385\n");
}

TEST_F(Fig1LabelTest, DataServiceLabelReplacesSilently) {
    const Bytes fig = DataServiceLabel(0xE1C0FFEE, Label16("Data Service"));
    ASSERT_EQ(fig.size(), 23u);
    EXPECT_EQ(Printed(DecodeFIG1_5, fig), "");
    AddServices();
    EXPECT_EQ(Printed(DecodeFIG1_1, ServiceLabel(0x4001, Label16("Programme"))),
              " Find label of SId=16385 is Programme       \n");
    EXPECT_EQ(Printed(DecodeFIG1_5, DataServiceLabel(0x4001, Label16("Replaced"))), "");
    EXPECT_EQ(Printed(DecodeFIG1_5, fig), "");
    EXPECT_EQ(LabelText(Service(0x4001)->Label), "Replaced        ");
    const ServiceNode *s = Service(0xE1C0FFEE);
    EXPECT_EQ(s->LabelValid, 1);
    EXPECT_EQ(LabelText(s->Label), "Data Service    ");
    EXPECT_EQ(s->LabelCharFlags, 0x00FF);
    EXPECT_EQ(s->LabelCharset, 0);
}

TEST_F(Fig1LabelTest, LabelFigsShorterThanTheirLayoutAreDropped) {
    AddServices();
    RunFig0(DecodeFIG0_0, Fig0(0, {0x4F, 0xFE}));
    struct Case {
        const char *name;
        FigDecoder decoder;
        Bytes fig;
    };
    const Case cases[] = {
        {"ensemble", DecodeFIG1_0, EnsembleLabel(0x4FFE, Label16("Ensemble"))},
        {"service", DecodeFIG1_1, ServiceLabel(0x4001, Label16("Service"))},
        {"component P/D 0", DecodeFIG1_4, ComponentLabel(0x4001, 0, Label16("Component"))},
        {"component P/D 1", DecodeFIG1_4, ComponentLabel(0xE1C0FFEE, 0, Label16("Component"))},
        {"data service", DecodeFIG1_5, DataServiceLabel(0xE1C0FFEE, Label16("Data"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every length short of the layout, down to the header byte alone.
        for (size_t len = 1; len < c.fig.size(); ++len) EXPECT_EQ(Printed(c.decoder, c.fig, len), "") << len;
    }
    EXPECT_EQ(Mci().EnsLabelValid, 0);
    EXPECT_EQ(Service(0x4001)->LabelValid, 0);
    EXPECT_EQ(Service(0x4001)->SCList->LabelValid, 0);
    EXPECT_EQ(Service(0xE1C0FFEE)->LabelValid, 0);
    EXPECT_EQ(Service(0xE1C0FFEE)->SCList->LabelValid, 0);
}

// The basic recording through the FIB check and the FIG walk. Expected values
// are those of basic.json. Where our rules differ from plain DAB meaning the
// JSON is not followed: the first stored label of a service or component wins
// (basic never changes its labels, so both agree here), and only the first
// service of a shared sub-channel gets its organisation (basic shares none).
TEST_F(Fig1LabelTest, BasicRecordingEndToEnd) {
    const std::string path = std::string(ENSCAN_TEST_DATA_DIR) + "/corpus/basic.fic";
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    StdoutCapture out;
    uint8_t fib[32];
    uint32_t crcHistory = 0;
    int good = 0;
    while (std::fread(fib, 1, sizeof fib, file) == sizeof fib) {
        if (CheckFIBCrc(fib, &crcHistory) == 0) {
            ParseFIB(fib);
            ++good;
        }
    }
    std::fclose(file);
    const std::string printed = out.Text();
    EXPECT_EQ(good, 7500);

    EXPECT_EQ(Mci().EId, 0x4FFE);
    EXPECT_EQ(Mci().EnsLabelValid, 1);
    EXPECT_EQ(LabelText(Mci().EnsLabel), "B\x91sic Ensemble  ");
    EXPECT_EQ(Mci().EnsLabelCharFlags, 0xC3B8);
    // Each label is printed once, when it is stored.
    EXPECT_EQ(printed.find(" Find label of EId=20478 is B\x91sic Ensemble  \n"),
              printed.rfind(" Find label of EId="));

    struct Expected {
        uint32_t sid;
        const char *label;
        uint16_t charFlags;
    };
    const Expected services[] = {
        {0x4A01, "Radio Z\x99rich    ", 0x03F0},
        {0x4A02, "F\x92te Musique    ", 0xF000},
        {0x4A03, "Klassik \xe7st     ", 0xF0E0},
        {0x4A04, "Mp2 Eep         ", 0xFF00},
    };
    const ServiceNode *s = DataBase.ServiceListHead->Next;
    for (const Expected &e : services) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->SId, e.sid);
        EXPECT_EQ(s->LabelValid, 1);
        EXPECT_EQ(LabelText(s->Label), e.label) << std::hex << e.sid;
        EXPECT_EQ(s->LabelCharFlags, e.charFlags);
        s = s->Next;
    }
    EXPECT_EQ(s, nullptr);

    // 0x4A01: two stream audio components, sub-channels 1 (short form, UEP
    // table index 35) and 2 (SCIdS 1, labelled).
    const ServiceNode *zurich = DataBase.ServiceListHead->Next;
    const StmAudNode *main = zurich->StmAudList;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->SubChId, 1);
    EXPECT_EQ(main->SubChForm, 0);
    EXPECT_EQ(main->TableIndex, 35);
    EXPECT_EQ(main->StartAddr, 0);
    EXPECT_EQ(main->Language, 8);
    const StmAudNode *sport = main->Next;
    ASSERT_NE(sport, nullptr);
    EXPECT_EQ(sport->SubChId, 2);
    EXPECT_EQ(sport->SCIdS, 1);
    EXPECT_EQ(sport->ASCTy, 1);
    EXPECT_EQ(sport->LabelValid, 1);
    EXPECT_EQ(LabelText(sport->Label), "Z\x99rich Sport    ");
    // 0x4A02: DAB+ in sub-channel 3, long form EEP 3-A (option 0, level field 2).
    const StmAudNode *fete = zurich->Next->StmAudList;
    ASSERT_NE(fete, nullptr);
    EXPECT_EQ(fete->ASCTy, 63);
    EXPECT_EQ(fete->SubChForm, 1);
    EXPECT_EQ(fete->OptProtLevel, 2);
    EXPECT_EQ(fete->StartAddr, 154);
    EXPECT_EQ(fete->SubChSize, 72);
    EXPECT_EQ(fete->NumUserApps, 2);
    EXPECT_EQ(fete->UserApps[0].UAType, 2);
    EXPECT_EQ(fete->UserApps[1].UAType, 7);
}

} // namespace
