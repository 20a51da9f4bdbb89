/*
 * Checks and rewrites text of unknown encoding, for JSON and for terminals. Both paths rest on one
 * strict check that measures a single UTF-8 sequence and answers 0 for an ill-formed one. The JSON
 * path copies valid input as it is and decodes and re-encodes the rest; system text on Windows is
 * first converted through UTF-16. The terminal path goes sequence by sequence and writes what it
 * must not pass on as visible ASCII escapes. No state is kept between calls.
 */
#include "safe_text.h"

#include <cstdio>

#include "utf8.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The length of the well-formed UTF-8 sequence at bytes[at], 0 if there is
// none (the check of DecodeUtf8, on one sequence).
size_t SequenceLength(std::string_view bytes, size_t at) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = b(at);
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Bounds of the second byte, narrowed below for four leads: E0 and F0 exclude overlong forms,
    // ED the surrogates, F4 anything above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // Must come before the reads below, which would otherwise pass the end of the view on a
    // truncated sequence.
    if (at + length > bytes.size()) return 0;
    if (b(at + 1) < low || b(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (b(at + i) < 0x80 || b(at + i) > 0xBF) return 0;
    return length;
}

// Needs a length that SequenceLength answered for this position, not 0; it checks nothing itself.
char32_t CodePointAt(std::string_view bytes, size_t at, size_t length) {
    const unsigned char lead = static_cast<unsigned char>(bytes[at]);
    if (length == 1) return lead;
    // The shift leaves the payload bits of the lead: E2 82 AC has length 3, so E2 & 0F gives 2,
    // then 0x82, then 0x20AC.
    char32_t cp = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    return cp;
}

void AppendHexByte(std::string &out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

} // namespace

std::string ValidUtf8(std::string_view bytes) {
    // The common case, valid already, is copied as it is.
    bool valid = true;
    for (size_t at = 0; at < bytes.size() && valid;) {
        const size_t length = SequenceLength(bytes, at);
        valid = length != 0;
        at += length;
    }
    if (valid) return std::string(bytes);
    std::string out;
    for (char32_t cp : DecodeUtf8(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())) AppendUtf8(out, cp);
    return out;
}

std::string SystemTextToUtf8(std::string_view text) {
#if defined(_WIN32)
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call only measures. With the size passed explicitly, no terminator is counted.
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (wide > 0) {
        std::wstring utf16(static_cast<size_t>(wide), L'\0');
        MultiByteToWideChar(CP_ACP, 0, text.data(), size, utf16.data(), wide);
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            std::string utf8(static_cast<size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
            return ValidUtf8(utf8);
        }
    }
#endif
    // Also reached on Windows when a conversion answers 0.
    return ValidUtf8(text);
}

bool IsUnsafeForTerminal(char32_t cp) {
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return true;
    return cp == 0x00AD || cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

std::string TerminalSafe(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = SequenceLength(bytes, at);
        if (length == 0) {
            AppendHexByte(out, static_cast<unsigned char>(bytes[at]));
            // Only one byte is passed over, so a valid character after a broken sequence survives:
            // E2 82 41 becomes \xe2\x82A.
            ++at;
            continue;
        }
        const char32_t cp = CodePointAt(bytes, at, length);
        // A line feed, and a carriage return that only ends a line, move
        // nothing that was written.
        const bool lineEnd = cp == '\n' || (cp == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n');
        // A tab is not exempt and comes out as \x09.
        if (lineEnd || !IsUnsafeForTerminal(cp)) {
            out.append(bytes.substr(at, length));
        } else if (cp < 0x80) {
            AppendHexByte(out, static_cast<unsigned char>(cp));
        } else {
            char text[12];
            std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(cp));
            out += text;
        }
        at += length;
    }
    return out;
}
