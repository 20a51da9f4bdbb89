// Dates from the Modified Julian Date, local time offsets and the local
// time of a FIG 0/10 moment.
#include <gtest/gtest.h>

#include "dab_time.h"

namespace {

// Checks day number to calendar date, offset byte to minutes and text, and the two combined into a
// printed local time. The table rows put their input into the failure message, so a failing row
// can be found without stepping through the loop.
TEST(CivilDateFromMjd, KnownDays) {
    struct Case {
        uint32_t mjd;
        int year;
        unsigned month, day;
    } cases[] = {
        {0, 1858, 11, 17},     {40587, 1970, 1, 1},  {51544, 2000, 1, 1},  {51603, 2000, 2, 29},
        {58849, 2020, 1, 1},   {60369, 2024, 2, 29}, {60370, 2024, 3, 1},  {61396, 2026, 12, 22}, // the corpus
        {61405, 2026, 12, 31}, {61406, 2027, 1, 1},  {131071, 2217, 9, 27}, // the largest 17-bit MJD
    };
    for (const Case &c : cases) {
        CivilDate d = CivilDateFromMjd(c.mjd);
        EXPECT_EQ(d.year, c.year) << c.mjd;
        EXPECT_EQ(d.month, c.month) << c.mjd;
        EXPECT_EQ(d.day, c.day) << c.mjd;
    }
}

// Bit 5 is the sign and the low five bits count half hours: 0x27 is the sign plus 7, so -210
// minutes. 0x20 is a negative zero and must still print as +00:00.
TEST(Lto, SenseBitAndHalfHours) {
    struct Case {
        uint8_t lto;
        int minutes;
        const char *text;
    } cases[] = {
        {0x00, 0, "+00:00"},   {0x02, 60, "+01:00"}, {0x04, 120, "+02:00"}, {0x27, -210, "-03:30"}, // the corpus
        {0x0B, 330, "+05:30"}, {0x1F, 930, "+15:30"}, {0x3F, -930, "-15:30"}, {0x20, 0, "+00:00"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LtoMinutes(c.lto), c.minutes) << int{c.lto};
        EXPECT_EQ(FormatLto(c.lto), c.text) << int{c.lto};
    }
}

TEST(FormatDateTime, UtcAndLocalAcrossMidnight) {
    DabDateTime late{61396, 23, 45, 7, 9, true};
    EXPECT_EQ(FormatDateTime(late, 0), "2026-12-22 23:45:07.009");
    EXPECT_EQ(FormatDateTime(late, 60), "2026-12-23 00:45:07.009");
    DabDateTime early{61406, 1, 15, 0, 0, true};
    // 75 minutes past midnight less 210 is -135, so the date steps back a day, here across the
    // year as well, and 1440 - 135 leaves 21:45.
    EXPECT_EQ(FormatDateTime(early, -210), "2026-12-31 21:45:00.000");
    DabDateTime shortForm{61396, 16, 34, 0, 0, false};
    EXPECT_EQ(FormatDateTime(shortForm, 0), "2026-12-22 16:34");
}

} // namespace
