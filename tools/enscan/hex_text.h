// The small text forms that the table, the JSON report and the watch share:
// hexadecimal codes and bytes, a table's name or a fallback, and the names
// of a set of announcement flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "0x" and `digits` upper-case hexadecimal digits (more when the value needs them).
std::string Hex(unsigned value, int digits);

// Two lower-case hexadecimal digits per byte, nothing between them.
std::string HexBytes(const uint8_t *bytes, size_t count);

template <size_t N>
std::string HexBytes(const uint8_t (&bytes)[N]) {
    return HexBytes(bytes, N);
}

// The name when the table has one, else the fallback.
inline std::string NameOr(const char *name, const std::string &fallback) { return name ? name : fallback; }

// The announcement types of a 16-bit flag field, "none" when empty, and the
// field in hexadecimal: "Alarm, Traffic flash (0x0003)".
std::string AnnouncementFlagNames(uint16_t flags);
