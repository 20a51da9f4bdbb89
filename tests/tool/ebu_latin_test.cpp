// The EBU Latin table against ETSI TS 101 756 Table 1, written out here
// as the standard prints it (characters, not code points), so that a slip
// in the code's table cannot repeat itself in the expectation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ebu_latin.h"
#include "utf8.h"

namespace {

// "" marks a position without a character: 0x00 (not assigned) and the
// control codes 0x0A, 0x0B and 0x1F.
const char *const kStandardTable[16][16] = {
    /* 0x00 */ {"", "Ę", "Į", "Ų", "Ă", "Ė", "Ď", "Ș", "Ț", "Ċ", "", "", "Ġ", "Ĺ", "Ż", "Ń"},
    /* 0x10 */ {"ą", "ę", "į", "ų", "ă", "ė", "ď", "ș", "ț", "ċ", "Ň", "Ě", "ġ", "ĺ", "ż", ""},
    /* 0x20 */ {" ", "!", "\"", "#", "ł", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/"},
    /* 0x30 */ {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?"},
    /* 0x40 */ {"@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O"},
    /* 0x50 */ {"P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "Ů", "]", "Ł", "_"},
    /* 0x60 */ {"Ą", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o"},
    /* 0x70 */ {"p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "«", "ů", "»", "Ľ", "Ħ"},
    /* 0x80 */ {"á", "à", "é", "è", "í", "ì", "ó", "ò", "ú", "ù", "Ñ", "Ç", "Ş", "ß", "¡", "Ÿ"},
    /* 0x90 */ {"â", "ä", "ê", "ë", "î", "ï", "ô", "ö", "û", "ü", "ñ", "ç", "ş", "ğ", "ı", "ÿ"},
    /* 0xA0 */ {"Ķ", "Ņ", "©", "Ģ", "Ğ", "ě", "ň", "ő", "Ő", "€", "£", "$", "Ā", "Ē", "Ī", "Ū"},
    /* 0xB0 */ {"ķ", "ņ", "Ļ", "ģ", "ļ", "İ", "ń", "ű", "Ű", "¿", "ľ", "°", "ā", "ē", "ī", "ū"},
    /* 0xC0 */ {"Á", "À", "É", "È", "Í", "Ì", "Ó", "Ò", "Ú", "Ù", "Ř", "Č", "Š", "Ž", "Đ", "Ŀ"},
    /* 0xD0 */ {"Â", "Ä", "Ê", "Ë", "Î", "Ï", "Ô", "Ö", "Û", "Ü", "ř", "č", "š", "ž", "đ", "ŀ"},
    /* 0xE0 */ {"Ã", "Å", "Æ", "Œ", "ŷ", "Ý", "Õ", "Ø", "Þ", "Ŋ", "Ŕ", "Ć", "Ś", "Ź", "Ť", "ð"},
    /* 0xF0 */ {"ã", "å", "æ", "œ", "ŵ", "ý", "õ", "ø", "þ", "ŋ", "ŕ", "ć", "ś", "ź", "ť", "ħ"},
};

std::string Utf8Of(char32_t cp) {
    std::string out;
    if (cp != 0) AppendUtf8(out, cp);
    return out;
}

TEST(EbuLatin, EveryCodePointAsTheStandardTableGivesIt) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        char where[8];
        std::snprintf(where, sizeof where, "0x%02X", byte);
        EXPECT_EQ(Utf8Of(EbuLatinToUnicode(static_cast<uint8_t>(byte))), kStandardTable[byte >> 4][byte & 0xF]) << where;
    }
}

TEST(EbuLatin, CharactersOfTheCorpusLabels) {
    // Label bytes of basic.json and data.json with the character they spell.
    struct Case {
        uint8_t byte;
        char32_t expected;
        const char *where;
    } cases[] = {
        {0x99, U'ü', "Radio Zürich"},  {0x91, U'ä', "Bäsic Ensemble"}, {0x92, U'ê', "Fête Musique"},
        {0xE7, U'Ø', "Klassik Øst"},   {0xD1, U'Ä', "Journaline Ä"},   {0x41, U'A', "ASCII"},
        {0x20, U' ', "padding"},
    };
    for (const Case &c : cases) EXPECT_EQ(EbuLatinToUnicode(c.byte), c.expected) << c.where;
}

TEST(EbuLatin, PositionsWithoutACharacter) {
    for (uint8_t byte : {0x00, 0x0A, 0x0B, 0x1F}) EXPECT_EQ(EbuLatinToUnicode(byte), 0u) << int{byte};
}

TEST(EbuLatin, NoCharacterAppearsTwice) {
    for (unsigned a = 0; a < 256; ++a) {
        char32_t ca = EbuLatinToUnicode(static_cast<uint8_t>(a));
        if (ca == 0) continue;
        for (unsigned b = a + 1; b < 256; ++b)
            EXPECT_NE(ca, EbuLatinToUnicode(static_cast<uint8_t>(b))) << a << " and " << b;
    }
}

} // namespace
