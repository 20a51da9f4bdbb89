// The lookup tables at points the corpus recordings and the DAB code
// tables fix.
#include <gtest/gtest.h>

#include <string>

#include "dab_tables.h"

namespace {

// Checks the lookup functions at chosen codes: known entries, the ends of the tables and codes
// without a meaning. Name lookups return a C string or null. Str turns that into a std::string, so
// that text is compared instead of addresses and an unexpected null shows as "(none)" in the
// failure. Where null is the right answer, the tests compare the raw pointer.
std::string Str(const char *name) { return name ? name : "(none)"; }

TEST(UepTable, EntriesOfTheCorpusSubChannels) {
    // basic.json and announce.json: index, size, level, bit rate.
    struct Case {
        unsigned index, size, level, bitrate;
    } cases[] = {{35, 96, 3, 128}, {17, 58, 2, 64}, {26, 70, 3, 96}};
    for (const Case &c : cases) {
        const UepEntry *e = UepTableEntry(c.index);
        // Ends the test here if the entry is missing, before the pointer is used below.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sizeCu, c.size) << c.index;
        EXPECT_EQ(e->protectionLevel, c.level) << c.index;
        EXPECT_EQ(e->bitrateKbps, c.bitrate) << c.index;
    }
}

TEST(UepTable, EndsAndGaps) {
    struct Case {
        // The rows sit where the bit rate changes or a level is left out. At 56 kbit/s index 13 is
        // level 2 and index 14 already starts 64 kbit/s, so there is no level 1; at 384 kbit/s
        // indexes 61 to 63 go through levels 5, 3 and 1.
        unsigned index, size, level, bitrate;
    } cases[] = {
        {0, 16, 5, 32},    {4, 35, 1, 32},    {10, 29, 5, 56},   {13, 52, 2, 56},  {14, 32, 5, 64},
        {32, 104, 2, 112}, {33, 64, 5, 128},  {57, 280, 1, 256}, {60, 280, 2, 320}, {61, 192, 5, 384},
        {62, 280, 3, 384}, {63, 416, 1, 384},
    };
    for (const Case &c : cases) {
        const UepEntry *e = UepTableEntry(c.index);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sizeCu, c.size) << c.index;
        EXPECT_EQ(e->protectionLevel, c.level) << c.index;
        EXPECT_EQ(e->bitrateKbps, c.bitrate) << c.index;
    }
    // The index runs from 0 to 63, so 64 is the first one past the end.
    EXPECT_EQ(UepTableEntry(64), nullptr);
}

TEST(UepTable, LevelsRiseWithSizeWithinEachBitRate) {
    // Within one bit rate a stronger protection (lower level) needs more CUs.
    for (unsigned i = 1; i < kUepTableSize; ++i) {
        const UepEntry *prev = UepTableEntry(i - 1);
        const UepEntry *cur = UepTableEntry(i);
        if (prev->bitrateKbps == cur->bitrateKbps) {
            // Strict comparisons also catch a repeated entry, while skipped levels pass: from
            // index 61 to 62 the level goes from 5 to 3 and the size from 192 to 280.
            EXPECT_LT(cur->protectionLevel, prev->protectionLevel) << i;
            EXPECT_GT(cur->sizeCu, prev->sizeCu) << i;
        } else {
            // Size is not compared across bit rates because it may drop there: index 13 takes 52
            // CUs at 56 kbit/s, index 14 only 32 at 64 kbit/s.
            EXPECT_GT(cur->bitrateKbps, prev->bitrateKbps) << i;
        }
    }
}

TEST(EepBitrate, CorpusSubChannelsAndUnits) {
    struct Case {
        // Option 0 works in steps of 8 kbit/s, with 12, 8, 6 or 4 CUs a step for levels 1 to 4;
        // option 1 in steps of 32 kbit/s, with 27, 21, 18 or 15. So 72 CUs at option 0, level 3
        // are 12 steps, or 96 kbit/s, and 42 CUs at option 1, level 2 are 2 steps, or 64 kbit/s. A
        // size of 0 has no bit rate, which is not the same as 0 kbit/s.
        unsigned option, level, size;
        std::optional<unsigned> bitrate;
    } cases[] = {
        {0, 3, 72, 96},   {1, 2, 42, 64},   {0, 1, 192, 128}, {0, 1, 108, 72}, {0, 3, 24, 32},
        {0, 2, 16, 16},   {0, 3, 12, 16},   {0, 3, 36, 48},   {0, 3, 48, 64},  {0, 4, 4, 8},
        {1, 1, 27, 32},   {1, 3, 18, 32},   {1, 4, 60, 128},  {1, 1, 54, 64},
        {0, 3, 13, std::nullopt},   // not a whole number of 6-CU units
        {1, 2, 20, std::nullopt},   // not a whole number of 21-CU units
        {2, 1, 24, std::nullopt},   // option 2 is not defined
        {0, 5, 24, std::nullopt},   // EEP has four levels
        {0, 1, 0, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EepBitrateKbps(c.option, c.level, c.size), c.bitrate) << c.option << "/" << c.level << "/" << c.size;
}

TEST(ProgrammeTypes, BothInternationalTables) {
    struct Case {
        // The same code can mean different things in the two tables: 29 is "Documentary" in table
        // 1 but "Weather" in table 2. A caller must therefore pass the table that the ensemble
        // signals.
        unsigned table, code;
        const char *name;
    } cases[] = {
        {1, 0, "No programme type"}, {1, 1, "News"},       {1, 5, "Education"},      {1, 10, "Pop Music"},
        {1, 14, "Serious Classical"}, {1, 16, "Weather/meteorology"}, {1, 29, "Documentary"}, {1, 31, "Alarm"},
        {2, 1, "News"},              {2, 3, "Sports"},     {2, 7, "Adult Hits"},     {2, 20, "Religious Talk"},
        {2, 29, "Weather"},          {2, 31, "Emergency"},
    };
    for (const Case &c : cases) EXPECT_EQ(Str(ProgrammeTypeName(c.table, c.code)), c.name) << c.table << "/" << c.code;
    // Codes have five bits, so 31 is the last one; only tables 1 and 2 exist.
    EXPECT_EQ(ProgrammeTypeName(1, 32), nullptr);
    EXPECT_EQ(ProgrammeTypeName(3, 1), nullptr);
    EXPECT_EQ(ProgrammeTypeName(0, 1), nullptr);
}

TEST(Languages, CodesOfTheCorpusAndTheTableEnds) {
    struct Case {
        unsigned code;
        const char *name;
    } cases[] = {{0x08, "German"}, {0x09, "English"}, {0x0F, "French"}, {0x01, "Albanian"}, {0x2B, "Walloon"},
                 {0x45, "Zulu"},   {0x56, "Russian"}, {0x69, "Japanese"}, {0x7F, "Amharic"}};
    for (const Case &c : cases) EXPECT_EQ(Str(LanguageName(c.code)), c.name) << c.code;
    // The first four codes fall between the named 0x2B and 0x45, and 0x80 lies just past the last
    // named code, 0x7F. A gap must give null, not the name of a neighbour.
    for (unsigned reserved : {0x2Cu, 0x3Fu, 0x41u, 0x44u, 0x80u}) EXPECT_EQ(LanguageName(reserved), nullptr) << reserved;
}

TEST(ComponentTypes, AudioAndData) {
    EXPECT_EQ(Str(AudioComponentTypeName(0)), "DAB");
    EXPECT_EQ(Str(AudioComponentTypeName(63)), "DAB+");
    // Audio and data types are separate number spaces with separate lookups, and both have codes
    // without a name, such as 17 here and 30 below.
    EXPECT_EQ(AudioComponentTypeName(17), nullptr);
    struct Case {
        unsigned dscty;
        const char *name;
    } cases[] = {{5, "Transparent Data Channel (TDC)"}, {24, "MPEG-2 Transport Stream"},
                 {59, "Embedded IP packets"},           {60, "Multimedia Object Transfer (MOT)"},
                 {1, "Traffic Message Channel (TMC)"}};
    for (const Case &c : cases) EXPECT_EQ(Str(DataComponentTypeName(c.dscty)), c.name) << c.dscty;
    EXPECT_EQ(DataComponentTypeName(30), nullptr);
}

TEST(UserApplications, TypesOfTheCorpus) {
    struct Case {
        // The types are written in decimal; 1098 is 0x44A, far from the small numbers, so the
        // lookup has to cope with a sparse range.
        unsigned type;
        const char *name;
    } cases[] = {{2, "MOT Slideshow"}, {3, "MOT Broadcast Website"}, {4, "TPEG"},  {6, "TMC"},
                 {7, "SPI (EPG)"},     {9, "DMB"},                   {1098, "Journaline"}};
    for (const Case &c : cases) EXPECT_EQ(Str(UserApplicationName(c.type)), c.name) << c.type;
    EXPECT_EQ(UserApplicationName(0), nullptr);
    // 0x7FF is the largest value that fits the 11-bit type field.
    EXPECT_EQ(UserApplicationName(0x7FF), nullptr);
}

TEST(Announcements, FlagBitsOfAnnounceJson) {
    // announce.json: ASu 0x07FF names eleven types in bit order.
    const char *expected[] = {"Alarm",           "Road Traffic flash", "Transport flash",   "Warning/Service",
                              "News flash",      "Area weather flash", "Event announcement", "Special event",
                              "Programme Information", "Sport report", "Financial report"};
    // The argument is the bit's position, not its mask: flag 0x0002 is bit 1, "Road Traffic
    // flash". 0x07FF sets bits 0 to 10, so bit 11 is the first without a name.
    for (unsigned bit = 0; bit < 11; ++bit) EXPECT_EQ(Str(AnnouncementTypeName(bit)), expected[bit]) << bit;
    EXPECT_EQ(AnnouncementTypeName(11), nullptr);
}

TEST(Countries, CorpusEnsemblesAndOthers) {
    struct Case {
        // Neither number is enough alone: id 0xC is Canada with ECC 0xA1 but the United Kingdom
        // with 0xE1. One country can also hold several ids, as Germany does with 0x1 and 0xD under
        // 0xE0.
        unsigned ecc, id;
        const char *name;
    } cases[] = {
        {0xE1, 0x4, "Switzerland"}, {0xE0, 0xD, "Germany"},  {0xA1, 0xC, "Canada"},         {0xE0, 0x1, "Germany"},
        {0xE1, 0xC, "United Kingdom"}, {0xE1, 0xF, "France"}, {0xE0, 0xA, "Austria"},        {0xE3, 0x8, "Netherlands"},
        {0xE2, 0xE, "Spain"},       {0xE4, 0x8, "Portugal"}, {0xE3, 0xE, "Sweden"},         {0xE2, 0xF, "Norway"},
        {0xE0, 0x5, "Italy"},       {0xE2, 0x3, "Poland"},   {0xA0, 0x1, "United States"},  {0xF0, 0x2, "Australia"},
    };
    for (const Case &c : cases) EXPECT_EQ(Str(CountryName(c.ecc, c.id)), c.name) << std::hex << c.ecc << "/" << c.id;
    // Id 0 names no country even under a known ECC, and an ECC of 0 gives none even for an id that
    // is in use elsewhere.
    EXPECT_EQ(CountryName(0xE0, 0x0), nullptr);
    EXPECT_EQ(CountryName(0x00, 0x4), nullptr);
}

TEST(FecSchemes, Names) {
    // Scheme 0 has the real name "none", which differs from the "(none)" that Str gives for a null
    // pointer.
    EXPECT_EQ(Str(FecSchemeName(0)), "none");
    EXPECT_EQ(Str(FecSchemeName(1)), "Reed-Solomon RS(204,188)");
    EXPECT_EQ(FecSchemeName(2), nullptr);
}

} // namespace
