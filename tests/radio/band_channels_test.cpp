// The channel raster, channel lists and frequency parsing of the tuning options.
#include "radio/band_channels.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using radio::BandChannel;

// The last two cases are offset blocks: 10N lies 160 kHz above 10A (210096000 - 209936000), so no
// multiple of the 1.712 MHz step reaches it. The others pin both bands at scattered points, so a
// wrong table entry can't hide behind an evenly spaced raster.
TEST(BandChannels, KnownCentreFrequencies) {
    const struct {
        const char *name;
        uint32_t hz;
    } cases[] = {
        {"5A", 174928000},  {"5D", 180064000},  {"6A", 181936000},  {"10A", 209936000}, {"11D", 222064000},
        {"12C", 227360000}, {"13A", 230784000}, {"13D", 235776000}, {"13F", 239200000}, {"LA", 1452960000},
        {"LB", 1454672000}, {"LW", 1490624000}, {"10N", 210096000}, {"12N", 224096000},
    };
    for (const auto &c : cases) {
        const BandChannel *found = radio::FindBandChannel(c.name);
        // Must stop the test here, as the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->frequencyHz, c.hz) << c.name;
    }
}

TEST(BandChannels, RasterHasBandThreeThenLBandInOrder) {
    const auto all = radio::BandChannels();
    // 38 blocks from 5A to 13F, then 23 from LA to LW. The offset blocks can be looked up by name
    // but are not in this list. A wrong size ends the test before the fixed indexes below are
    // used.
    ASSERT_EQ(all.size(), 61u);
    EXPECT_STREQ(all.front().name, "5A");
    EXPECT_STREQ(all[37].name, "13F");
    EXPECT_STREQ(all[38].name, "LA");
    EXPECT_STREQ(all.back().name, "LW");
    std::set<std::string> names;
    for (size_t i = 0; i < all.size(); ++i) {
        names.insert(all[i].name);
        if (i > 0) {
            EXPECT_GT(all[i].frequencyHz, all[i - 1].frequencyHz) << all[i].name;
        }
    }
    // The set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(names.size(), all.size());
    // Within a TV channel, and all through L-band, blocks lie 1.712 MHz apart.
    for (size_t i = 1; i < all.size(); ++i) {
        const std::string name = all[i].name, before = all[i - 1].name;
        // The group is the name without its last letter: "12C" gives "12", "LA" gives "L". Steps
        // from one group to the next, such as 13F to LA, are therefore not measured.
        const bool sameGroup = name.substr(0, name.size() - 1) == before.substr(0, before.size() - 1);
        // 13D is the exception inside a group: 13C is at 234.208 MHz (13A plus two steps) and 13D
        // at 235.776 MHz, only 1.568 MHz higher.
        if (sameGroup && name != "13D") {
            EXPECT_EQ(all[i].frequencyHz - all[i - 1].frequencyHz, 1712000u) << name;
        }
    }
}

TEST(BandChannels, LookupIgnoresCaseAndBlanks) {
    for (const char *name : {"12c", " 12C ", "la", "lW", "13f"}) EXPECT_NE(radio::FindBandChannel(name), nullptr) << name;
    BandChannel c{};
    std::string problem;
    ASSERT_TRUE(radio::LookupBandChannel("12c", &c, &problem));
    // The result carries the table's spelling, not the caller's "12c".
    EXPECT_STREQ(c.name, "12C");
}

TEST(BandChannels, UnknownNameRefusedWithTheList) {
    // Near misses: 5E goes past the four blocks of channel 5, "12" lacks its letter, and "12C1"
    // has a valid name only as its prefix.
    for (const char *name : {"14A", "5E", "", "12", "LX", "12C1", "A5"}) {
        BandChannel c{};
        std::string problem;
        EXPECT_FALSE(radio::LookupBandChannel(name, &c, &problem)) << name;
        EXPECT_NE(problem.find("unknown channel"), std::string::npos) << problem;
        EXPECT_NE(problem.find("5A 5B"), std::string::npos) << problem;
        // Checks the seam between the bands, where one list runs straight into the other.
        EXPECT_NE(problem.find("13F LA"), std::string::npos) << problem;
        EXPECT_NE(problem.find("LW"), std::string::npos) << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

// Joins the names with commas, so one string comparison covers content, order and count.
std::string Names(const std::vector<BandChannel> &channels) {
    std::string out;
    for (const BandChannel &c : channels) out += (out.empty() ? "" : ",") + std::string(c.name);
    return out;
}

// Ranges follow the raster across channel and band borders, while separate items keep the order
// they were asked for in. A repeated block stays at its first place: "5A-5B,5B,5A,10N" gives
// 5A,5B,10N.
TEST(BandChannels, ListsAndRanges) {
    const struct {
        const char *text;
        const char *names;
    } cases[] = {
        {"12C", "12C"},
        {"11D,12C", "11D,12C"},
        {"12c, 11d", "12C,11D"},
        {"5A-5D", "5A,5B,5C,5D"},
        {"9D-10B", "9D,10A,10B"},
        {"13E-LB", "13E,13F,LA,LB"},
        {"12C-12C", "12C"},
        {"5A-5B,5B,5A,10N", "5A,5B,10N"},
        {"lv-lw", "LV,LW"},
    };
    for (const auto &c : cases) {
        std::vector<BandChannel> channels;
        std::string problem;
        ASSERT_TRUE(radio::ParseBandChannelList(c.text, &channels, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(Names(channels), c.names) << c.text;
    }
    std::vector<BandChannel> band3;
    std::string problem;
    ASSERT_TRUE(radio::ParseBandChannelList("5A-13F", &band3, &problem));
    EXPECT_EQ(band3.size(), 38u);
    EXPECT_EQ(band3.front().frequencyHz, 174928000u);
    EXPECT_EQ(band3.back().frequencyHz, 239200000u);
}

// Blank text is "no channels", but a stray comma is an "empty item". A missing range end, as in
// "5A-", is looked up as a name and refused as unknown. An offset block can't bound a range,
// though it may be listed alone.
TEST(BandChannels, BadListsRefusedInOneLine) {
    const struct {
        const char *text;
        const char *says;
    } cases[] = {
        {"", "no channels"},         {"  ", "no channels"},        {"12C,", "empty item"},
        {",12C", "empty item"},      {"12C,,5A", "empty item"},    {"13F-5A", "backwards"},
        {"5A-14A", "unknown channel"}, {"5A-", "unknown channel"}, {"-5A", "unknown channel"},
        {"10N-11A", "offset block"}, {"12C,ZZ", "unknown channel 'ZZ'"},
    };
    for (const auto &c : cases) {
        std::vector<BandChannel> channels;
        std::string problem;
        EXPECT_FALSE(radio::ParseBandChannelList(c.text, &channels, &problem)) << c.text;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

// Fractions of a hertz round to the nearest, halves upwards: 227.3600004M is 227360000.4 Hz and
// gives 227360000, while 227.3600005M gives 227360001. The largest value accepted is the uint32_t
// maximum, 4294967295.
TEST(BandChannels, Frequencies) {
    const struct {
        const char *text;
        uint32_t hz;
    } cases[] = {
        {"227360000", 227360000},   {"227.360M", 227360000},    {"227.36MHz", 227360000},
        {"227.36mhz", 227360000},   {"227360k", 227360000},     {"227360.0kHz", 227360000},
        {"1.45296G", 1452960000},   {"1.45296ghz", 1452960000}, {" 227360000Hz ", 227360000},
        {"174.928 M", 174928000},   {"227.36 MHz", 227360000}, {"0.5k", 500},              {"1", 1},
        {"227.3600004M", 227360000}, {"227.3600005M", 227360001}, {"4294967295", 4294967295u},
        {"4.294967295G", 4294967295u}, {".5M", 500000},         {"12.M", 12000000},
    };
    for (const auto &c : cases) {
        uint32_t hz = 0;
        std::string problem;
        ASSERT_TRUE(radio::ParseFrequency(c.text, &hz, &problem)) << c.text << ": " << problem;
        EXPECT_EQ(hz, c.hz) << c.text;
    }
}

// The number ends at the first character that can't belong to it and the rest is taken as the
// unit, so "227,36M" and "1e9" fail on their unit. "0.0000001" is positive but rounds to 0 Hz,
// hence "above 0".
TEST(BandChannels, BadFrequenciesRefusedInOneLine) {
    const struct {
        const char *text;
        const char *says;
    } cases[] = {
        {"", "not a number"},          {"M", "not a number"},        {".", "not a number"},
        {"227,36M", "unknown unit"},   {"227.36 MHz x", "unknown unit"}, {"227.36T", "unknown unit"},
        {"-227M", "not a number"},     {"0", "above 0"},             {"0.0000001", "above 0"},
        {"4294967296", "too large"},   {"4.3G", "too large"},         {"99999999999999999999", "too large"},
        {"1e9", "unknown unit"},
    };
    for (const auto &c : cases) {
        // A non-zero start value shows that a refused text leaves the output untouched.
        uint32_t hz = 7;
        std::string problem;
        EXPECT_FALSE(radio::ParseFrequency(c.text, &hz, &problem)) << c.text;
        EXPECT_EQ(hz, 7u) << c.text;
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.text << ": " << problem;
    }
}

// Always three decimals, so anything below 1 kHz is lost: 174928499 Hz prints as 174.928 MHz.
TEST(BandChannels, FormatsInMegahertz) {
    EXPECT_EQ(radio::FormatFrequency(227360000), "227.360 MHz");
    EXPECT_EQ(radio::FormatFrequency(1452960000), "1452.960 MHz");
    EXPECT_EQ(radio::FormatFrequency(174928499), "174.928 MHz");
    EXPECT_EQ(radio::FormatFrequency(1000), "0.001 MHz");
}

} // namespace
