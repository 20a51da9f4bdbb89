// Hexadecimal codes and bytes, and announcement flag names, as text.
#include "hex_text.h"

#include <cstdio>

#include "dab_tables.h"

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

std::string HexBytes(const uint8_t *bytes, size_t count) {
    std::string out;
    char pair[3];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

std::string AnnouncementFlagNames(uint16_t flags) {
    std::string names;
    for (unsigned bit = 0; bit < 16; ++bit) {
        if ((flags & (1u << bit)) == 0) continue;
        if (!names.empty()) names += ", ";
        names += NameOr(AnnouncementTypeName(bit), "bit " + std::to_string(bit));
    }
    return (names.empty() ? std::string("none") : names) + " (" + Hex(flags, 4) + ")";
}
