// Turns a 16-byte FIG 1 label, as the MCI records hold it, into UTF-8
// text and its short label.
#pragma once

#include <cstdint>
#include <string>

// Character set codes as the records keep them: the FIG 1 code in bits 7-4.
constexpr uint8_t kCharsetEbuLatin = 0x00;
constexpr uint8_t kCharsetUcs2 = 0x60; // character set 6: UCS-2, big-endian
constexpr uint8_t kCharsetUtf8 = 0xF0;

struct LabelText {
    std::string text;      // UTF-8, trailing spaces removed
    std::string shortText; // the characters flagged in the char flags, trailing spaces removed
    bool knownCharset = true; // false: an unassigned set, read as EBU Latin
};

// charset is the record's charset byte (bits 7-4); charFlags bit 15 flags
// the first character of the label.
LabelText DecodeLabel(const uint8_t (&label)[16], uint16_t charFlags, uint8_t charset);

// Name of a character set code (bits 7-4), for the table.
const char *CharsetName(uint8_t charset);
