/*
 * Converts DAB day numbers and local time offsets to calendar dates and text. Day numbers are
 * first moved to the Unix epoch, then split into year, month and day with integer arithmetic
 * alone, so no system time zone or locale affects the date.
 */
#include "dab_time.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int64_t kMjdOfUnixEpoch = 40587; // 1970-01-01
constexpr int64_t kMinutesPerDay = 24 * 60;

// Days since 1970-01-01 to a Gregorian date, by 400-year eras of 146097
// days counted from 0000-03-01 so that the leap day ends each year.
CivilDate CivilFromDays(int64_t days) {
    days += 719468; // 0000-03-01 to 1970-01-01
    // Rounds down for negative days too: -1 belongs to era -1, which keeps dayOfEra within 0 to
    // 146096.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    unsigned month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    // January and February close a year that began in March, so they belong to the next calendar
    // year.
    int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    return {year, month, day};
}

} // namespace

CivilDate CivilDateFromMjd(uint32_t mjd) { return CivilFromDays(static_cast<int64_t>(mjd) - kMjdOfUnixEpoch); }

int LtoMinutes(uint8_t lto) {
    int minutes = (lto & 0x1F) * 30;
    return (lto & 0x20) ? -minutes : minutes;
}

// The sign is printed apart from the hours, because -30 / 60 is 0 and would lose it: 0x21 gives
// -30 minutes and "-00:30".
std::string FormatLto(uint8_t lto) {
    int minutes = LtoMinutes(lto);
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                  std::abs(minutes) % 60);
    return text;
}

std::string FormatDateTime(const DabDateTime &moment, int offsetMinutes) {
    // Whole minutes move across midnight; seconds are untouched by an offset.
    int64_t minuteOfDay = static_cast<int64_t>(moment.hours) * 60 + moment.minutes + offsetMinutes;
    // Rounds down, so that 00:10 with an offset of -40 gives -30 minutes, a shift of -1 day and,
    // after the next line, 1410 minutes, or 23:30 the day before.
    int64_t dayShift = minuteOfDay >= 0 ? minuteOfDay / kMinutesPerDay : -((-minuteOfDay + kMinutesPerDay - 1) / kMinutesPerDay);
    minuteOfDay -= dayShift * kMinutesPerDay;
    CivilDate date = CivilFromDays(static_cast<int64_t>(moment.mjd) - kMjdOfUnixEpoch + dayShift);
    char text[48];
    if (moment.longForm) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u", date.year, date.month, date.day,
                      static_cast<unsigned>(minuteOfDay / 60), static_cast<unsigned>(minuteOfDay % 60), moment.seconds,
                      moment.milliseconds);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u", date.year, date.month, date.day,
                      static_cast<unsigned>(minuteOfDay / 60), static_cast<unsigned>(minuteOfDay % 60));
    }
    return text;
}
