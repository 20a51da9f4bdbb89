#include "utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Well-formed sequences as the Unicode Standard lists them (Table 3-7):
// the second byte's range excludes overlong forms, surrogates and values
// beyond U+10FFFF, so a sequence that passes every check is valid.
struct SequenceRule {
    size_t length; // 0: the byte cannot start a sequence
    uint8_t secondLow, secondHigh;
};

SequenceRule RuleFor(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

} // namespace

void AppendUtf8(std::string &out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::vector<char32_t> DecodeUtf8(const uint8_t *bytes, size_t size) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < size) {
        uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        SequenceRule rule = RuleFor(lead);
        if (rule.length == 0) { // a continuation byte, C0, C1 or F5-FF
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        char32_t cp = lead & (0x7F >> rule.length);
        size_t taken = 1;
        while (taken < rule.length && i + taken < size) {
            uint8_t next = bytes[i + taken];
            uint8_t low = taken == 1 ? rule.secondLow : 0x80;
            uint8_t high = taken == 1 ? rule.secondHigh : 0xBF;
            if (next < low || next > high) break;
            cp = (cp << 6) | (next & 0x3F);
            ++taken;
        }
        // A sequence cut short (by a bad byte or by the end) is one U+FFFD;
        // the byte that broke it starts the next sequence.
        out.push_back(taken == rule.length ? cp : kReplacement);
        i += taken;
    }
    return out;
}
