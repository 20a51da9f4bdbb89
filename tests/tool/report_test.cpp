// The table and the JSON on crafted records: what the corpus recordings
// do not carry (FIDC, UCS-2 and UTF-8 labels, regions, programme numbers,
// switching states, access control, unknown codes).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "json_writer.h"
#include "report_json.h"
#include "report_table.h"
#include "tool/json_check.h"
#include "tool/mci_builder.h"

namespace {

// getline drops the line ends, and a newline at the end of the text adds no empty entry. That
// makes Lines(t).back() the last line of the report.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Compares whole lines, so indentation, column spacing and anything added at the end of a line
// matter. A mere substring would miss such changes.
bool HasLine(const std::string &text, const std::string &line) {
    for (const std::string &l : Lines(text))
        if (l == line) return true;
    return false;
}

// An ensemble in Canada with a North American PTy table, one programme
// service with announcements and one data service with FIDC and packet
// components sharing the programme service's packet sub-channel.
class CraftedMci : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture and runs this before each test, so a test may change the
    // records in b without touching the others.
    void SetUp() override {
        MCI &m = b.Mci();
        // The top four bits, 0xC, are the country id. Together with the ECC 0xA1 below they select
        // Canada; without a valid ECC the table can show just the id.
        m.EId = 0xC0FE;
        m.EnsLabelValid = 1;
        SetLabelBytes(m.EnsLabel, "Terre-Neuve Nord");
        // One bit per character, the highest for the first. 0x861F sets bits for characters 0, 5,
        // 6 and 11 to 15, which picks "T", "-", "N" and " Nord" and gives the short label "T-N
        // Nord".
        m.EnsLabelCharFlags = 0x861F;
        m.CountryValid = 1;
        m.EnsECC = 0xA1;
        // Bit 5 is the sign and the low five bits count half hours: 0x27 is minus 7 half hours.
        // The region's 0x02 below is plus 2, so +01:00.
        m.EnsLTO = 0x27; // -03:30
        // Decides how the programme type codes further down are named: 29 is Weather in this table
        // but Documentary in the European one.
        m.InterTableId = 2;
        m.ExtFlag = 1;
        m.Regions[0].Valid = 1;
        m.Regions[0].LTO = 0x02;
        m.Regions[0].ECC = 0xE1;
        m.Regions[0].NumServices = 2;
        m.Regions[0].SIds[0] = 0xC101;
        m.Regions[0].SIds[1] = 0xC102;
        m.DateTimeValid = 1;
        // MJD 61396 is 2026-12-22. At 01:15 UTC an offset of -03:30 leads to 21:45 on the day
        // before, so the date has to change along with the hour.
        m.MJD = 61396;
        m.UTCFlag = 1;
        m.ConfInd = 1;
        m.Hours = 1, m.Minutes = 15, m.Seconds = 2, m.Milliseconds = 34;

        ServiceNode &radio = b.AddService(0xC101);
        radio.NumSCs = 2;
        radio.LabelValid = 1;
        radio.LabelCharset = 0x60; // UCS-2 "Ωmega"
        // Two bytes per character, high byte first: 03 A9 is U+03A9. Five characters fill ten
        // bytes, and the zeros behind them must not show up in the printed label.
        const uint8_t ucs2[16] = {0x03, 0xA9, 0x00, 'm', 0x00, 'e', 0x00, 'g', 0x00, 'a', 0, 0, 0, 0, 0, 0};
        std::memcpy(radio.Label, ucs2, 16);
        radio.LabelCharFlags = 0x8000;
        radio.ProgTypeValid = 1;
        radio.IntCode = 29;
        radio.SDFlag = 1;
        radio.CCFlag = 1;
        // The name comes from the low five bits, 0xE3 & 0x1F = 3, which is Sports in this table.
        // The number printed beside it is the whole byte, 227.
        radio.CompCode = 0xE3; // upper bits kept as received
        radio.LFlag = 1;
        radio.Language = 0x09;
        radio.ProgNumValid = 1;
        // Day in the top five bits, then five bits of hour and six of minute: 0x6000 + 0x280 +
        // 0x1E = 0x629E, printed as day 12, 10:30.
        radio.PNum = static_cast<uint16_t>(12 << 11 | 10 << 6 | 30);
        radio.AnnSupportValid = 1;
        // Bits 0, 1 and 4 name Alarm, Road Traffic flash and News flash. The switching flags
        // 0x0012 below use the same bits without Alarm.
        radio.ASuFlags = 0x0013;
        radio.NumClusters = 2;
        radio.ClusterIds[0] = 1;
        radio.ClusterIds[1] = 7;
        // Neither entry holds its cluster id. The report pairs them by index with ClusterIds, so
        // the second one, with no flags set, is printed as cluster 7 without an announcement.
        radio.AnnSwitches[0] = {1, 0, 0x0012, 1, 0, 1, 0};
        radio.AnnSwitches[1] = {1, 0, 0x0000, 0, 1, 0, 5};
        StmAudNode &audio = b.AddAudio(radio, 1, 0);
        // Index 26 means 70 CUs at level 3 and 96 kbit/s. The sub-channels lie end to end: 0 to 69
        // here, 42 CUs from 70 for the packet data, and the stream data from 112.
        SetShortForm(audio, 0, 26);
        audio.CAFlag = 1;
        SCNode &pad = b.AddPacket(radio, 0x123);
        pad.SubChId = 10;
        pad.PacketAddr = 1;
        pad.DSCTy = 60;
        pad.SCCAFlag = 1;
        pad.SCCA = 0xBEEF;
        pad.FECScheme = 1;
        SetLongForm(pad, 70, 1, 2, 42);

        ServiceNode &data = b.AddService(0xE1C10001, true);
        data.NumSCs = 3;
        data.LabelValid = 1;
        data.LabelCharset = 0xF0; // UTF-8
        SetLabelBytes(data.Label, "Dat\xC3\xA9n");
        // The flags count characters, not bytes. Four bits give "Daté", five bytes in UTF-8;
        // counting bytes would cut the é in half.
        data.LabelCharFlags = 0xF000;
        FIDCNode &fidc = b.AddFidc(data, 5, 1);
        fidc.PSFlag = 1;
        SCNode &shared = b.AddPacket(data, 0x124);
        shared.SubChId = 10; // organisation stored only in the first service
        shared.PacketAddr = 2;
        shared.DSCTy = 33;   // no name
        // The flag works in reverse: 1 prints "no data groups", while the first service's packet
        // component leaves it at 0 and prints "data groups".
        shared.DGFlag = 1;
        shared.FECScheme = 1;
        // The count is larger than the array, so the report has to stop after six entries and give
        // the rest as a number: 8 - 6 = 2 more not stored.
        shared.NumUserApps = 8; // only six are stored
        for (int i = 0; i < 6; ++i) shared.UserApps[i].UAType = static_cast<uint16_t>(i == 0 ? 0x44A : 0x7F0 + i);
        shared.UserApps[0].UADataLen = 2;
        shared.UserApps[0].UAData[0] = 0x00;
        shared.UserApps[0].UAData[1] = 0x0C;
        StmDataNode &stream = b.AddStreamData(data, 30, 24);
        SetLongForm(stream, 112, 0, 3, 12);
        stream.LabelValid = 1;
        // No charset is set here, and the label is read as EBU Latin: 0x24 is ł and 0xAB is the
        // dollar sign. Read as ASCII, 0x24 would wrongly come out as the dollar sign.
        SetLabelBytes(stream.Label, "TS \x24\xAB");
        stream.Language = 0x44; // reserved
    }

    std::string Table() { return FormatTable(b.Mci(), {"crafted.fic", 480}); }

    MciBuilder b;
};

TEST_F(CraftedMci, TableEnsembleBlock) {
    std::string t = Table();
    EXPECT_TRUE(HasLine(t, "MCI of crafted.fic, complete after 480 CRC-good FIBs")) << t;
    EXPECT_TRUE(HasLine(t, "Ensemble 0xC0FE  Terre-Neuve Nord  (short: T-N Nord)")) << t;
    EXPECT_TRUE(HasLine(t, "  Country             Canada (ECC 0xA1, country id 0xC)")) << t;
    EXPECT_TRUE(HasLine(t, "  Local time offset   -03:30")) << t;
    EXPECT_TRUE(HasLine(t, "    Region            +01:00, ECC 0xE1: 0xC101, 0xC102")) << t;
    EXPECT_TRUE(HasLine(t, "  PTy table           2, North American (RBDS)")) << t;
    // Local time crosses midnight backwards.
    EXPECT_TRUE(HasLine(t, "  Date and time       2026-12-22 01:15:02.034 UTC, local 2026-12-21 21:45:02.034")) << t;
}

TEST_F(CraftedMci, TableProgrammeServiceBlock) {
    std::string t = Table();
    EXPECT_TRUE(HasLine(t, "Service 0xC101  Ωmega  (short: Ω)")) << t;
    EXPECT_TRUE(HasLine(t, "  Kind                programme service, 2 components")) << t;
    EXPECT_TRUE(HasLine(t, "  Programme type      Weather (29), dynamic, complementary Sports (227)")) << t;
    EXPECT_TRUE(HasLine(t, "  Language            English (0x09)")) << t;
    EXPECT_TRUE(HasLine(t, "  Programme number    0x629E (day 12, 10:30)")) << t;
    EXPECT_TRUE(HasLine(t, "  Announcements       Alarm, Road Traffic flash, News flash (0x0013), clusters 1, 7")) << t;
    EXPECT_TRUE(HasLine(t, "    Switching         cluster 1: Road Traffic flash, News flash (0x0012) on sub-channel 1, new"))
        << t;
    EXPECT_TRUE(HasLine(t, "    Switching         cluster 7: no announcement")) << t;
    EXPECT_TRUE(HasLine(t, "  Component           audio DAB (ASCTy 0), primary, access controlled")) << t;
    EXPECT_TRUE(HasLine(t, "    Sub-channel       1: start 0, 70 CUs, UEP index 26, level 3, 96 kbit/s")) << t;
    EXPECT_TRUE(HasLine(t, "  Component           packet data Multimedia Object Transfer (MOT) (DSCTy 60), secondary")) << t;
    EXPECT_TRUE(HasLine(t, "    Packet mode       SCId 291, address 1, data groups, sub-channel 10, SCCA 0xBEEF")) << t;
    EXPECT_TRUE(HasLine(t, "    Sub-channel       10: start 70, 42 CUs, EEP 2-B, 64 kbit/s, FEC Reed-Solomon RS(204,188)"))
        << t;
}

TEST_F(CraftedMci, TableDataServiceBlock) {
    std::string t = Table();
    EXPECT_TRUE(HasLine(t, "Service 0xE1C10001  Datén  (short: Daté)")) << t;
    EXPECT_TRUE(HasLine(t, "  Component           FIDC 5 Traffic Message Channel (TMC) (DSCTy 1), primary")) << t;
    EXPECT_TRUE(HasLine(t, "  Component           packet data DSCTy 33, secondary")) << t;
    EXPECT_TRUE(HasLine(t, "    Packet mode       SCId 292, address 2, no data groups, sub-channel 10")) << t;
    // The organisation of sub-channel 10 comes from the first service.
    EXPECT_TRUE(HasLine(t, "    Sub-channel       10: start 70, 42 CUs, EEP 2-B, 64 kbit/s, FEC Reed-Solomon RS(204,188)"))
        << t;
    EXPECT_TRUE(HasLine(t, "    User applications Journaline (data 00 0C); type 0x7F1; type 0x7F2; type 0x7F3; type 0x7F4; "
                           "type 0x7F5; 2 more not stored"))
        << t;
    EXPECT_TRUE(HasLine(t, "  Component           stream data MPEG-2 Transport Stream (DSCTy 24), secondary")) << t;
    EXPECT_TRUE(HasLine(t, "    Sub-channel       30: start 112, 12 CUs, EEP 3-A, 16 kbit/s")) << t;
    EXPECT_TRUE(HasLine(t, "    Label             TS ł$")) << t;
    EXPECT_TRUE(HasLine(t, "    Language          0x44")) << t;
    // The data service's packet component has no organisation of its own, yet nothing is missing,
    // because the first service supplies sub-channel 10.
    EXPECT_EQ(Lines(t).back(), "Missing: nothing.");
}

TEST_F(CraftedMci, TableWithoutCountryOrTime) {
    // Clears just the flags. EnsECC and InterTableId keep their values, so the test shows that the
    // report follows the flag and not the leftover numbers.
    b.Mci().CountryValid = 0;
    b.Mci().DateTimeValid = 0;
    std::string t = Table();
    EXPECT_TRUE(HasLine(t, "  Country             country id 0xC, ECC not received")) << t;
    EXPECT_TRUE(HasLine(t, "  Date and time       not received")) << t;
    // Without FIG 0/9 the programme types are read from the European table.
    EXPECT_TRUE(HasLine(t, "  Programme type      Documentary (29), dynamic, complementary Information (227)")) << t;
}

TEST_F(CraftedMci, JsonHoldsEveryRecordAndParses) {
    ReportContext context;
    context.recordingName = "crafted.fic";
    context.pace = "fast";
    context.run.getMciResult = 1;
    context.run.countUsed = 480;
    context.run.timeoutMs = 10000;
    context.run.counters.fibsDelivered = 483;
    // The outcome is left at its default, which is expected to print as "complete". The MCI goes
    // in as a pointer because a run without a result passes null.
    std::string j = FormatJson(&b.Mci(), context);
    EXPECT_TRUE(JsonSyntaxCheck::Valid(j)) << j;
    // JSON gives ids and flags as decimal numbers where the table uses hex: 0xC0FE is 49406. Raw
    // labels are hex strings with the decoded text beside them, and SIds keeps its unused third
    // slot as 0.
    for (const char *needle : {
             "\"get_mci_result\": 1", "\"outcome\": \"complete\"", "\"fibs_delivered\": 483",
             "\"EId\": 49406", "\"EnsLabel\": \"54657272652d4e65757665204e6f7264\"",
             "\"EnsLabelText\": \"Terre-Neuve Nord\"", "\"EnsLabelShort\": \"T-N Nord\"",
             "\"EnsLabelCharFlags\": 34335", "\"SIds\": [49409, 49410, 0]", "\"LabelText\": \"Ωmega\"",
             "\"LabelCharset\": 96", "\"ClusterIds\": [1, 7]", "\"ASwFlags\": 18", "\"SCCA\": 48879",
             "\"FIDCId\": 5", "\"SId\": 3787522049", "\"UAType\": 1098", "\"UAData\": \"000c\"",
             "\"CompCode\": 227", "\"complete\": true", "\"suggested_count\": null", "\"StmDataList\": [",
         })
        EXPECT_NE(j.find(needle), std::string::npos) << needle;
}

TEST(JsonReport, TimedOutRunHasNoMci) {
    ReportContext context;
    context.recordingName = "noise.fic";
    context.pace = "fast";
    context.run.getMciResult = 3;
    context.run.outcome = RunOutcome::TimedOut;
    // With no MCI there is nothing to search for gaps, so "missing" must be null too, not an
    // object that claims completeness.
    std::string j = FormatJson(nullptr, context);
    EXPECT_TRUE(JsonSyntaxCheck::Valid(j)) << j;
    EXPECT_NE(j.find("\"outcome\": \"timed_out\""), std::string::npos);
    EXPECT_NE(j.find("\"mci\": null"), std::string::npos);
    EXPECT_NE(j.find("\"missing\": null"), std::string::npos);
}

TEST(JsonReport, MissingPartsAndSuggestion) {
    MciBuilder b;
    // Neither the ensemble nor this service has a label. 0x4A01 appears as 18945, and the count of
    // 100 leads to the suggestion 200.
    b.AddService(0x4A01);
    ReportContext context;
    context.run.countUsed = 100;
    std::string j = FormatJson(&b.Mci(), context);
    EXPECT_TRUE(JsonSyntaxCheck::Valid(j)) << j;
    EXPECT_NE(j.find("\"complete\": false"), std::string::npos);
    EXPECT_NE(j.find("\"ensemble_label\": true"), std::string::npos);
    EXPECT_NE(j.find("\"services_without_label\": [18945]"), std::string::npos);
    EXPECT_NE(j.find("\"suggested_count\": 200"), std::string::npos);
}

TEST(JsonWriter, EscapesAndShapes) {
    JsonWriter w;
    w.BeginObject();
    w.Field("text", "a\"b\\c\nd\x01 ü");
    w.Key("inline");
    w.BeginArray(true);
    w.Number(1);
    w.Number(2);
    w.EndArray();
    w.Key("empty");
    // An empty array closes on the same line even without the inline argument, as the empty object
    // further down does.
    w.BeginArray();
    w.EndArray();
    w.Key("list");
    w.BeginArray();
    w.BeginObject();
    w.EndObject();
    w.Null();
    w.EndArray();
    w.EndObject();
    std::string out = w.Take();
    EXPECT_EQ(out, "{\n"
                   "  \"text\": \"a\\\"b\\\\c\\nd\\u0001 ü\",\n"
                   "  \"inline\": [1, 2],\n"
                   "  \"empty\": [],\n"
                   "  \"list\": [\n"
                   "    {},\n"
                   "    null\n"
                   "  ]\n"
                   "}\n");
    EXPECT_TRUE(JsonSyntaxCheck::Valid(out));
}

TEST(JsonSyntaxCheck, RejectsBrokenText) {
    // In order: an unclosed object, a missing colon, a trailing comma, a leading zero, an unknown
    // escape, and text after the end of the value.
    for (const char *bad : {"{", "{\"a\" 1}", "[1,]", "{\"a\": 01}", "\"\\x\"", "[1] 2"}) EXPECT_FALSE(JsonSyntaxCheck::Valid(bad)) << bad;
}

} // namespace
