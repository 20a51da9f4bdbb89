#include "label_text.h"

#include <vector>

#include "ebu_latin.h"
#include "utf8.h"

namespace {

std::vector<char32_t> LabelCharacters(const uint8_t (&label)[16], uint8_t charset, bool *known) {
    *known = true;
    std::vector<char32_t> chars;
    switch (charset & 0xF0) {
    case kCharsetUtf8:
        chars = DecodeUtf8(label, sizeof label);
        break;
    case kCharsetUcs2:
        for (size_t i = 0; i + 1 < sizeof label; i += 2) {
            char32_t unit = static_cast<char32_t>(label[i] << 8 | label[i + 1]);
            // A lone surrogate half cannot stand for a character of its own.
            chars.push_back(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
        break;
    default:
        *known = (charset & 0xF0) == kCharsetEbuLatin;
        for (uint8_t byte : label) chars.push_back(EbuLatinToUnicode(byte));
        break;
    }
    return chars;
}

// Labels are padded with spaces, some encoders pad with zero bytes.
void TrimTrailingPadding(std::string &text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
}

void AppendLabelCharacter(std::string &out, char32_t cp) {
    if (cp == 0) return; // a position without a character
    // C0 and C1 controls (and DEL) would reach a terminal as commands.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) cp = ' ';
    AppendUtf8(out, cp);
}

} // namespace

LabelText DecodeLabel(const uint8_t (&label)[16], uint16_t charFlags, uint8_t charset) {
    LabelText result;
    std::vector<char32_t> chars = LabelCharacters(label, charset, &result.knownCharset);
    for (size_t i = 0; i < chars.size(); ++i) {
        AppendLabelCharacter(result.text, chars[i]);
        if (i < 16 && (charFlags & (0x8000u >> i)) != 0) AppendLabelCharacter(result.shortText, chars[i]);
    }
    TrimTrailingPadding(result.text);
    TrimTrailingPadding(result.shortText);
    return result;
}

const char *CharsetName(uint8_t charset) {
    switch (charset & 0xF0) {
    case kCharsetEbuLatin: return "EBU Latin";
    case kCharsetUcs2: return "UCS-2";
    case kCharsetUtf8: return "UTF-8";
    default: return "unassigned";
    }
}
