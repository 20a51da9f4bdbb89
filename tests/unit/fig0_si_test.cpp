// FIG 0 service information decoders (0/9, 0/10, 0/13, 0/16, 0/17, 0/18,
// 0/19, 0/31) against the real database.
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

// Programme services 0x4001 (stream audio in sub-channel 1, packet SCId
// 0x063) and 0x4002 (stream audio in sub-channel 2); data service
// 0xE1C0FFEE (packet SCId 0x080).
const Bytes kServices = Fig0(2, {0x40, 0x01, 0x02, 0x00, 0x06, 0xC1, 0x8E,
                                 0x40, 0x02, 0x01, 0x00, 0x0A});
const Bytes kDataService = Fig0(2, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0xC2, 0x00}, 1);

class Fig0SiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FIC_Init());
        RunFig0(DecodeFIG0_2, kServices);
        RunFig0(DecodeFIG0_2, kDataService);
        ASSERT_NE(Service(0xE1C0FFEE), nullptr);
    }
    void TearDown() override {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        FIC_DeInit();
    }
    // A new run: services released, every record zeroed.
    void Reset() {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        ASSERT_TRUE(ResetDataBase());
    }
    MCI &Mci() { return *DataBase.Mci; }
    ServiceNode *Service(uint32_t sid) { return FindService(DataBase.ServiceListHead, sid); }
};

TEST_F(Fig0SiTest, CountryFieldsWithoutExtendedField) {
    // Regions filled first, then a FIG without the extended field.
    RunFig0(DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01, 0x41, 0xE2, 0x12, 0x34}));
    RunFig0(DecodeFIG0_9, Fig0(9, {0x7F, 0xE0, 0x02, 0x41, 0xE3}, 1)); // bytes past 3 ignored
    EXPECT_EQ(Mci().CountryValid, 1);
    EXPECT_EQ(Mci().CountryPD, 1);
    EXPECT_EQ(Mci().ExtFlag, 0);
    EXPECT_EQ(Mci().LTOUnique, 1);
    EXPECT_EQ(Mci().EnsLTO, 0x3F);
    EXPECT_EQ(Mci().EnsECC, 0xE0);
    EXPECT_EQ(Mci().InterTableId, 2);
    EXPECT_EQ(Mci().Regions[0].Valid, 1);
    EXPECT_EQ(Mci().Regions[0].ECC, 0xE2);
    EXPECT_EQ(Mci().Regions[0].SIds[0], 0x1234u);
}

TEST_F(Fig0SiTest, RegionSubFields) {
    // 0x82: two SIds, LTO 2, with ECC 0xE1: six bytes, the next sub-field at byte 10.
    RunFig0(DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01,
                                   0x82, 0xE1, 0x40, 0x01, 0x40, 0x02,
                                   0xC5, 0xE2, 0x40, 0x03, 0x40, 0x04, 0x40, 0x05}));
    EXPECT_EQ(Mci().ExtFlag, 1);
    EXPECT_EQ(Mci().EnsLTO, 2);
    const RegionLTO &r0 = Mci().Regions[0];
    EXPECT_EQ(r0.Valid, 1);
    EXPECT_EQ(r0.NumServices, 2);
    EXPECT_EQ(r0.LTO, 2);
    EXPECT_EQ(r0.ECC, 0xE1);
    EXPECT_EQ(r0.SIds[0], 0x4001u);
    EXPECT_EQ(r0.SIds[1], 0x4002u);
    const RegionLTO &r1 = Mci().Regions[1];
    EXPECT_EQ(r1.NumServices, 3);
    EXPECT_EQ(r1.LTO, 5);
    EXPECT_EQ(r1.ECC, 0xE2);
    EXPECT_EQ(r1.SIds[2], 0x4005u);
    EXPECT_EQ(Mci().Regions[2].Valid, 0);

    // P/D 1: 32-bit SIds, ECC left as it was; slots beyond the count kept.
    RunFig0(DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01, 0x41, 0xF2, 0xC0, 0xFF, 0xEE}, 1));
    EXPECT_EQ(Mci().CountryPD, 1);
    EXPECT_EQ(r0.NumServices, 1);
    EXPECT_EQ(r0.LTO, 1);
    EXPECT_EQ(r0.ECC, 0xE1);
    EXPECT_EQ(r0.SIds[0], 0xF2C0FFEEu);
    EXPECT_EQ(r0.SIds[1], 0x4002u);
    EXPECT_EQ(r1.NumServices, 3);
}

TEST_F(Fig0SiTest, RegionSubFieldsBoundedAndCut) {
    // Seven sub-fields, six of two bytes and one with three SIds: only six
    // records exist. The MCI record ends with the sixth, so writing a seventh
    // is a heap overflow (ASan build).
    Bytes fig = Fig0(9, {0x80, 0xE1, 0x01});
    for (uint8_t f = 0; f < 6; ++f) fig += Bytes{static_cast<uint8_t>(0x10 + f), static_cast<uint8_t>(0xA0 + f)};
    fig += Bytes{0xD6, 0xA6, 0x40, 0x01, 0x40, 0x02, 0x40, 0x03};
    ASSERT_LE(fig.size(), 29u);
    RunFig0(DecodeFIG0_9, fig);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(Mci().Regions[f].Valid, 1);
        EXPECT_EQ(Mci().Regions[f].LTO, 0x10 + f);
        EXPECT_EQ(Mci().Regions[f].ECC, 0xA0 + f);
    }
    // A sub-field whose SIds do not fit is dropped; the one before it stays.
    Reset();
    RunFig0(DecodeFIG0_9, Fig0(9, {0x80, 0xE1, 0x01, 0x03, 0xE1, 0x83, 0xE2, 0x40, 0x01, 0x40}));
    EXPECT_EQ(Mci().Regions[0].Valid, 1);
    EXPECT_EQ(Mci().Regions[0].LTO, 3);
    EXPECT_EQ(Mci().Regions[1].Valid, 0);
    // The fixed fields cut short: nothing at all.
    Reset();
    RunFig0(DecodeFIG0_9, Fig0(9, {0x80, 0xE1}));
    EXPECT_EQ(Mci().CountryValid, 0);
    EXPECT_EQ(Mci().EnsECC, 0);
}

TEST_F(Fig0SiTest, DateAndTime) {
    struct Expect {
        uint32_t mjd;
        uint8_t lsi, confInd, utc, hours, minutes, seconds;
        uint32_t ms;
    };
    struct Case {
        const char *name;
        Bytes fig;
        Expect want;
    };
    const Case cases[] = {
        // Bit 7 of byte 1 (reserved) set: MJD unchanged.
        {"long form", Fig0(10, {0xBB, 0xF5, 0x1C, 0x22, 0xD7, 0x60}), {61396, 0, 1, 1, 16, 34, 53, 864}},
        {"every bit set", Fig0(10, {0x7F, 0xFF, 0xED, 0xFB, 0xEF, 0xFF}), {0x1FFFF, 1, 0, 1, 23, 59, 59, 1023}},
        // After a long form: seconds and milliseconds back to 0.
        {"short form", Fig0(10, {0x3A, 0x98, 0x11, 0xC5}), {60000, 0, 1, 0, 7, 5, 0, 0}},
        // Cut FIGs leave the previous (short form) values.
        {"short form cut", Fig0(10, {0xBB, 0xF5, 0x1C}), {60000, 0, 1, 0, 7, 5, 0, 0}},
        {"long form without milliseconds", Fig0(10, {0xBB, 0xF5, 0x1C, 0x22, 0xD7}), {60000, 0, 1, 0, 7, 5, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunFig0(DecodeFIG0_10, c.fig);
        EXPECT_EQ(Mci().DateTimeValid, 1);
        EXPECT_EQ(Mci().MJD, c.want.mjd);
        EXPECT_EQ(Mci().LSI, c.want.lsi);
        EXPECT_EQ(Mci().ConfInd, c.want.confInd);
        EXPECT_EQ(Mci().UTCFlag, c.want.utc);
        EXPECT_EQ(Mci().Hours, c.want.hours);
        EXPECT_EQ(Mci().Minutes, c.want.minutes);
        EXPECT_EQ(Mci().Seconds, c.want.seconds);
        EXPECT_EQ(Mci().Milliseconds, c.want.ms);
    }
    Reset();
    RunFig0(DecodeFIG0_10, Fig0(10, {0x3A, 0x98, 0x11}));
    EXPECT_EQ(Mci().DateTimeValid, 0);
}

TEST_F(Fig0SiTest, UserApplications) {
    // 0x4001 SCIdS 0 (its stream audio component): two applications, UAType
    // 0x5A3 with 2 data bytes and 0x002 with none; 0x4002 one application.
    // Then the data service (P/D 1) with one application.
    RunFig0(DecodeFIG0_13, Fig0(13, {0x40, 0x01, 0x02, 0xB4, 0x62, 0x0C, 0x3C, 0x00, 0x40,
                                     0x40, 0x02, 0x01, 0x00, 0x40}));
    const StmAudNode *audio = Service(0x4001)->StmAudList;
    EXPECT_EQ(audio->NumUserApps, 2);
    EXPECT_EQ(audio->UserApps[0].UAType, 0x5A3);
    EXPECT_EQ(audio->UserApps[0].UADataLen, 2);
    EXPECT_EQ(audio->UserApps[0].UAData[0], 0x0C);
    EXPECT_EQ(audio->UserApps[0].UAData[1], 0x3C);
    EXPECT_EQ(audio->UserApps[1].UAType, 0x002);
    EXPECT_EQ(audio->UserApps[1].UADataLen, 0);
    EXPECT_EQ(Service(0x4002)->StmAudList->NumUserApps, 1);
    // The entry is cleared after each one.
    EXPECT_EQ(DataBase.UserAppInfo->SId, 0u);
    EXPECT_EQ(DataBase.UserAppInfo->UserApps[0].UAType, 0);

    RunFig0(DecodeFIG0_13, Fig0(13, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0x00, 0xE3, 0x01, 0x02, 0x03}, 1));
    const SCNode *packet = Service(0xE1C0FFEE)->SCList;
    EXPECT_EQ(packet->NumUserApps, 1);
    EXPECT_EQ(packet->UserApps[0].UAType, 0x007);
    EXPECT_EQ(packet->UserApps[0].UADataLen, 3);

    // NumUserApps 0 still reaches the component; an application cut short
    // drops its entry.
    RunFig0(DecodeFIG0_13, Fig0(13, {0x40, 0x01, 0x00, 0x40, 0x02, 0x02, 0x00, 0x44, 0x01}));
    EXPECT_EQ(audio->NumUserApps, 0);
    EXPECT_EQ(Service(0x4002)->StmAudList->NumUserApps, 1);
}

TEST_F(Fig0SiTest, OverlongUserApplicationDataKeptToItsSlots) {
    // A view longer than any FIB: 31 data bytes signalled, 23 stored.
    Bytes fig = Fig0(13, {0x40, 0x01, 0x01, 0x00, 0x5F});
    for (uint8_t i = 0; i < 31; ++i) fig.push_back(static_cast<uint8_t>(0x80 + i));
    RunFig0(DecodeFIG0_13, fig);
    const StmAudNode *audio = Service(0x4001)->StmAudList;
    EXPECT_EQ(audio->NumUserApps, 1);
    EXPECT_EQ(audio->UserApps[0].UADataLen, 23);
    EXPECT_EQ(audio->UserApps[0].UAData[22], 0x80 + 22);
    // Nothing spilled into the entry's next application.
    const UserApp &spill = DataBase.UserAppInfo->UserApps[1];
    for (uint8_t b : spill.UAData) EXPECT_EQ(b, 0);
}

TEST_F(Fig0SiTest, ProgrammeNumberTwoEntries) {
    const Bytes first = {0x40, 0x01, 0x12, 0x34, 0xFE, 0x40, 0x02, 0x56, 0x78}; // flags with reserved bits
    const Bytes second = {0x40, 0x02, 0x9A, 0xBC, 0x01, 0xAB, 0xCD, 0xEF, 0x01};
    const Bytes fig = Fig0(16, {}) + first + second + Bytes{0x40, 0x01}; // len 19 + a cut entry
    RunFig0(DecodeFIG0_16, fig);
    const ServiceNode *a = Service(0x4001);
    EXPECT_EQ(a->ProgNumValid, 1);
    EXPECT_EQ(a->PNSId, 0x4001);
    EXPECT_EQ(a->PNum, 0x1234);
    EXPECT_EQ(a->ContinuationFlag, 1);
    EXPECT_EQ(a->UpdateFlag, 0);
    EXPECT_EQ(a->NewSId, 0x4002); // read whatever the update flag says
    EXPECT_EQ(a->NewPNum, 0x5678);
    EXPECT_EQ(a->ProgNumFigHeader, 0x10);
    EXPECT_EQ(Bytes(a->ProgNumRaw, a->ProgNumRaw + 9), first);
    const ServiceNode *b = Service(0x4002);
    EXPECT_EQ(b->PNum, 0x9ABC);
    EXPECT_EQ(b->ContinuationFlag, 0);
    EXPECT_EQ(b->UpdateFlag, 1);
    EXPECT_EQ(Bytes(b->ProgNumRaw, b->ProgNumRaw + 9), second);
}

TEST_F(Fig0SiTest, ProgrammeTypeEntryLengths) {
    struct Case {
        uint16_t sid;
        Bytes entry;
        uint8_t sd, ps, l, cc, language, intCode, compCode;
    };
    const Case cases[] = {
        // 6 bytes: language and a complementary code with its upper bits set.
        {0x4001, {0x40, 0x01, 0x70, 0x0F, 0x1F, 0xE3}, 0, 1, 1, 1, 0x0F, 0x1F, 0xE3},
        // 4 bytes right after: neither field, so both 0xFF; reserved bits dropped.
        {0x4002, {0x40, 0x02, 0x8F, 0xEA}, 1, 0, 0, 0, 0xFF, 0x0A, 0xFF},
    };
    Bytes fig = Fig0(17, {});
    for (const Case &c : cases) fig += c.entry;
    fig += Bytes{0x40, 0x01, 0x30, 0x09, 0x01}; // a 6-byte entry with 5 bytes: dropped
    RunFig0(DecodeFIG0_17, fig);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sid);
        const ServiceNode *s = Service(c.sid);
        EXPECT_EQ(s->ProgTypeValid, 1);
        EXPECT_EQ(s->PTySId, c.sid);
        EXPECT_EQ(s->SDFlag, c.sd);
        EXPECT_EQ(s->PTyPSFlag, c.ps);
        EXPECT_EQ(s->LFlag, c.l);
        EXPECT_EQ(s->CCFlag, c.cc);
        EXPECT_EQ(s->Language, c.language);
        EXPECT_EQ(s->IntCode, c.intCode);
        EXPECT_EQ(s->CompCode, c.compCode);
        EXPECT_EQ(s->ProgTypeFigHeader, 0x11);
        EXPECT_EQ(Bytes(s->ProgTypeRaw, s->ProgTypeRaw + c.entry.size()), c.entry);
    }
    // A 5-byte entry with language only.
    RunFig0(DecodeFIG0_17, Fig0(17, {0x40, 0x02, 0x20, 0x09, 0x01, 0x40, 0x01, 0x10, 0x02, 0x07}));
    EXPECT_EQ(Service(0x4002)->Language, 0x09);
    EXPECT_EQ(Service(0x4002)->IntCode, 0x01);
    EXPECT_EQ(Service(0x4002)->CompCode, 0xFF);
    EXPECT_EQ(Service(0x4001)->Language, 0xFF); // 5 bytes with the code only
    EXPECT_EQ(Service(0x4001)->IntCode, 0x02);
    EXPECT_EQ(Service(0x4001)->CompCode, 0x07);
}

TEST_F(Fig0SiTest, AnnouncementSupportAndSwitching) {
    // Switching before support: nothing to attach it to.
    const Bytes switching = Fig0(19, {0x01, 0x00, 0x02, 0x05,          // cluster 1, no region
                                      0xFF, 0x80, 0x01, 0xC6, 0xE9,    // cluster 255, new, region 0x29
                                      0x01, 0x00, 0x04, 0x47});        // cluster 1 with region, cut
    RunFig0(DecodeFIG0_19, switching);
    EXPECT_EQ(Service(0x4001)->AnnSwitches[0].Valid, 0);

    // 0x4001 lists clusters 1 and 255 (reserved bits of the count byte set);
    // 0x4002 none, a 5-byte entry.
    const Bytes support = Fig0(18, {0x40, 0x01, 0x00, 0x12, 0xE2, 0xFF, 0x01, 0x40, 0x02, 0x00, 0x02, 0x00});
    RunFig0(DecodeFIG0_18, support);
    const ServiceNode *a = Service(0x4001);
    EXPECT_EQ(a->AnnSupportValid, 1);
    EXPECT_EQ(a->ASuSId, 0x4001);
    EXPECT_EQ(a->ASuFlags, 0x0012);
    EXPECT_EQ(a->NumClusters, 2);
    EXPECT_EQ(a->ClusterIds[0], 0xFF);
    EXPECT_EQ(a->ClusterIds[1], 0x01);
    EXPECT_EQ(a->AnnSupportFigHeader, 0x12);
    EXPECT_EQ(Bytes(a->AnnSupportRaw, a->AnnSupportRaw + 7), Bytes(support.begin() + 1, support.begin() + 8));
    const ServiceNode *b = Service(0x4002);
    EXPECT_EQ(b->AnnSupportValid, 1);
    EXPECT_EQ(b->NumClusters, 0);
    EXPECT_EQ(b->ASuFlags, 0x0002);

    RunFig0(DecodeFIG0_19, switching); // the repetition is stored
    const AnnSwitch &s255 = a->AnnSwitches[0];
    EXPECT_EQ(s255.Valid, 1);
    EXPECT_EQ(s255.ASwFlags, 0x8001);
    EXPECT_EQ(s255.NewFlag, 1);
    EXPECT_EQ(s255.RegionFlag, 1);
    EXPECT_EQ(s255.SubChId, 6);
    EXPECT_EQ(s255.RegionId, 0x29);
    const AnnSwitch &s1 = a->AnnSwitches[1];
    EXPECT_EQ(s1.Valid, 1);
    EXPECT_EQ(s1.ASwFlags, 0x0002);
    EXPECT_EQ(s1.NewFlag, 0);
    EXPECT_EQ(s1.RegionFlag, 0);
    EXPECT_EQ(s1.SubChId, 5);
    EXPECT_EQ(s1.RegionId, 0);
}

TEST_F(Fig0SiTest, AnnouncementSwitchingRegionClearedWithoutFlag) {
    RunFig0(DecodeFIG0_18, Fig0(18, {0x40, 0x01, 0x00, 0x01, 0x01, 0x07}));
    // Region entry for another cluster first: its RegionId must not leak.
    RunFig0(DecodeFIG0_19, Fig0(19, {0x09, 0x00, 0x01, 0x41, 0x3F, 0x07, 0x00, 0x01, 0x03}));
    EXPECT_EQ(Service(0x4001)->AnnSwitches[0].Valid, 1);
    EXPECT_EQ(Service(0x4001)->AnnSwitches[0].RegionId, 0);
    EXPECT_EQ(Service(0x4001)->AnnSwitches[0].SubChId, 3);
}

TEST_F(Fig0SiTest, OverlongClusterListKeptToItsSlots) {
    // NumClusters 31 in a view longer than any FIB.
    Bytes fig = Fig0(18, {0x40, 0x01, 0x00, 0x01, 0x1F});
    for (uint8_t i = 0; i < 31; ++i) fig.push_back(static_cast<uint8_t>(i + 1));
    RunFig0(DecodeFIG0_18, fig);
    EXPECT_EQ(DataBase.AnnSupport->NumClusters, 23);
    const ServiceNode *a = Service(0x4001);
    EXPECT_EQ(a->NumClusters, 23);
    EXPECT_EQ(a->ClusterIds[22], 23);
    EXPECT_EQ(a->AnnSwitches[0].Valid, 0);
    RunFig0(DecodeFIG0_19, Fig0(19, {24, 0x00, 0x01, 0x01})); // cluster 24 was not kept
    for (const AnnSwitch &slot : a->AnnSwitches) EXPECT_EQ(slot.Valid, 0);
}

TEST_F(Fig0SiTest, FICRedirectionTrace) {
    struct Case {
        Bytes fig;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {Fig0(31, {0, 0, 0, 0, 0, 0}), {" AIC Re-Direction Exist and ChgOrg Happened !!!\n"}},
        {Fig0(31, {0, 255, 2, 0, 0, 9}),
         {" AIC Re-Direction Exist and ChgOrg does NOT Happened !!!\n",
          " BYTE0 =0 BYTE1=255 BYTE2=2 BYTE3=0 BYTE4=0 BYTE5=9"}},
        {Fig0(31, {0, 0, 0, 0, 0}), {}}, // cut short
    };
    for (const Case &c : cases) {
        TraceCapture trace;
        RunFig0(DecodeFIG0_31, c.fig);
        EXPECT_EQ(trace.Lines(), c.lines);
    }
}

// Every prefix of well-formed FIGs: nothing may be read beyond the data
// field (ASan build). Random bytes are the exhaustive framing test's.
TEST_F(Fig0SiTest, StaysInsideTheDataField) {
    struct Sample {
        FigDecoder decoder;
        Bytes fig;
    };
    const Sample samples[] = {
        {DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01, 0x82, 0xE1, 0x40, 0x01, 0x40, 0x02, 0x00, 0xE2})},
        {DecodeFIG0_9, Fig0(9, {0x82, 0xE1, 0x01, 0x81, 0xE1, 0xC0, 0xFF, 0xEE}, 1)},
        {DecodeFIG0_10, Fig0(10, {0xBB, 0xF5, 0x1C, 0x22, 0xD7, 0x60})},
        {DecodeFIG0_13, Fig0(13, {0x40, 0x01, 0x02, 0xB4, 0x62, 0x0C, 0x3C, 0x00, 0x40})},
        {DecodeFIG0_13, Fig0(13, {0xE1, 0xC0, 0xFF, 0xEE, 0x01, 0x00, 0xE3, 0x01, 0x02, 0x03}, 1)},
        {DecodeFIG0_16, Fig0(16, {0x40, 0x01, 0x12, 0x34, 0xFE, 0x40, 0x02, 0x56, 0x78})},
        {DecodeFIG0_17, Fig0(17, {0x40, 0x01, 0x70, 0x0F, 0x1F, 0xE3})},
        {DecodeFIG0_18, Fig0(18, {0x40, 0x01, 0x00, 0x12, 0x02, 0xFF, 0x01})},
        {DecodeFIG0_19, Fig0(19, {0xFF, 0x80, 0x01, 0xC6, 0xE9})},
        {DecodeFIG0_31, Fig0(31, {0, 255, 2, 0, 0, 9})},
    };
    TraceCapture trace;
    for (const Sample &s : samples) RunEveryPrefix(s.decoder, s.fig, (s.fig[0] >> 5) & 1);
    SUCCEED();
}

} // namespace
