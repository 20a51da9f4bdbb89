// Date and time of FIG 0/10 and the local time offsets of FIG 0/9.
#pragma once

#include <cstdint>
#include <string>

struct CivilDate {
    int year;
    unsigned month; // 1-12
    unsigned day;   // 1-31
};

// Gregorian date of a Modified Julian Date (day 0 is 1858-11-17).
CivilDate CivilDateFromMjd(uint32_t mjd);

// A 6-bit local time offset (bit 5 the sense, 1 = west of UTC; bits 4-0
// half hours) in minutes east of UTC.
int LtoMinutes(uint8_t lto);

// "+hh:mm" or "-hh:mm".
std::string FormatLto(uint8_t lto);

// A moment of FIG 0/10, in UTC.
struct DabDateTime {
    uint32_t mjd;
    unsigned hours, minutes, seconds, milliseconds;
    bool longForm; // the UTC flag: seconds and milliseconds are signalled
};

// "YYYY-MM-DD hh:mm:ss.mmm", or "YYYY-MM-DD hh:mm" for the short form,
// shifted by offsetMinutes (0 for UTC itself; the date follows across
// midnight).
std::string FormatDateTime(const DabDateTime &moment, int offsetMinutes);
