// Labels of the corpus (bytes and char flags as the JSON gives them)
// decoded to UTF-8 text and short labels, and the other character sets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "label_text.h"
#include "utf8.h"

namespace {

struct Label16 {
    uint8_t bytes[16];
};

Label16 FromHex(const std::string &hex) {
    Label16 label{};
    for (size_t i = 0; i < 16 && 2 * i + 1 < hex.size(); ++i)
        label.bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return label;
}

Label16 FromBytes(const std::vector<uint8_t> &bytes, uint8_t pad = 0x20) {
    Label16 label;
    for (size_t i = 0; i < 16; ++i) label.bytes[i] = i < bytes.size() ? bytes[i] : pad;
    return label;
}

TEST(DecodeLabel, CorpusLabelsInEbuLatin) {
    struct Case {
        const char *hex;
        uint16_t flags;
        const char *text;
        const char *shortText;
    } cases[] = {
        // basic.json
        {"429173696320456e73656d626c652020", 0xC3B8, "Bäsic Ensemble", "BäEnsmbl"},
        {"526164696f205a997269636820202020", 0x03F0, "Radio Zürich", "Zürich"},
        {"5a99726963682053706f727420202020", 0x01F0, "Zürich Sport", "Sport"},
        {"46927465204d75736971756520202020", 0xF000, "Fête Musique", "Fête"},
        {"4b6c617373696b20e773742020202020", 0xF0E0, "Klassik Øst", "KlasØst"},
        {"4d703220456570202020202020202020", 0xFF00, "Mp2 Eep", "Mp2 Eep"},
        // data.json
        {"446174656e2057997266656c20202020", 0xABD0, "Daten Würfel", "DtnWürfl"},
        {"4a6f75726e616c696e6520d120202020", 0x9A00, "Journaline Ä", "Jrnl"},
        // announce.json: all 16 positions used, flags at both ends
        {"54657272652d4e65757665204e6f7264", 0x861F, "Terre-Neuve Nord", "T-N Nord"},
    };
    for (const Case &c : cases) {
        Label16 label = FromHex(c.hex);
        LabelText decoded = DecodeLabel(label.bytes, c.flags, kCharsetEbuLatin);
        EXPECT_EQ(decoded.text, c.text) << c.hex;
        EXPECT_EQ(decoded.shortText, c.shortText) << c.hex;
        EXPECT_TRUE(decoded.knownCharset);
    }
}

TEST(DecodeLabel, CharFlagBit15IsTheFirstCharacter) {
    Label16 label = FromBytes({'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'});
    struct Case {
        uint16_t flags;
        const char *shortText;
    } cases[] = {{0x8000, "A"}, {0x0001, "P"}, {0x8001, "AP"}, {0x0000, ""}, {0xFFFF, "ABCDEFGHIJKLMNOP"}, {0x00FF, "IJKLMNOP"}};
    for (const Case &c : cases) EXPECT_EQ(DecodeLabel(label.bytes, c.flags, kCharsetEbuLatin).shortText, c.shortText) << c.flags;
}

TEST(DecodeLabel, TrimsTrailingSpacesAndZeroPadding) {
    Label16 spaces = FromBytes({' ', 'a', ' ', 'b'});
    EXPECT_EQ(DecodeLabel(spaces.bytes, 0, kCharsetEbuLatin).text, " a b");
    Label16 zeros = FromBytes({'x', 'y'}, 0x00);
    EXPECT_EQ(DecodeLabel(zeros.bytes, 0xC000, kCharsetEbuLatin).text, "xy");
    Label16 blank = FromBytes({});
    EXPECT_EQ(DecodeLabel(blank.bytes, 0xFFFF, kCharsetEbuLatin).text, "");
}

TEST(DecodeLabel, Ucs2BigEndian) {
    // "Ωμέγα €" in eight UCS-2 characters; flags pick characters 1, 2 and 8.
    Label16 label = FromBytes({0x03, 0xA9, 0x03, 0xBC, 0x03, 0xAD, 0x03, 0xB3, 0x03, 0xB1, 0x00, 0x20, 0x20, 0xAC, 0x00, 0x20});
    LabelText decoded = DecodeLabel(label.bytes, 0xC100, kCharsetUcs2);
    EXPECT_EQ(decoded.text, "Ωμέγα €");
    EXPECT_EQ(decoded.shortText, "Ωμ");
    EXPECT_TRUE(decoded.knownCharset);
}

TEST(DecodeLabel, Utf8FlagsCountCharactersNotBytes) {
    // "Zürich Ç" is 10 bytes in UTF-8 but 8 characters; padded with spaces.
    Label16 label = FromBytes({'Z', 0xC3, 0xBC, 'r', 'i', 'c', 'h', ' ', 0xC3, 0x87});
    LabelText decoded = DecodeLabel(label.bytes, 0xC001 | 0x0100, kCharsetUtf8);
    EXPECT_EQ(decoded.text, "Zürich Ç");
    EXPECT_EQ(decoded.shortText, "ZüÇ");
}

TEST(DecodeLabel, MalformedUtf8BecomesReplacementCharacters) {
    // A lone continuation byte, and a sequence cut off by the label's end.
    Label16 label = FromBytes({'a', 0x80, 'b', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0xE2});
    std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(DecodeLabel(label.bytes, 0, kCharsetUtf8).text, "a" + replacement + "b" + std::string(12, ' ') + replacement);
}

TEST(DecodeLabel, UnassignedCharsetIsReadAsEbuLatinAndMarked) {
    Label16 label = FromBytes({'K', 0x99});
    LabelText decoded = DecodeLabel(label.bytes, 0, 0x30);
    EXPECT_EQ(decoded.text, "Kü");
    EXPECT_FALSE(decoded.knownCharset);
}

TEST(DecodeLabel, ControlCodesDoNotBreakTheLine) {
    // 0x0A is a line-break code of dynamic labels: no character in a label.
    Label16 label = FromBytes({'a', 0x0A, 'b'});
    EXPECT_EQ(DecodeLabel(label.bytes, 0, kCharsetEbuLatin).text, "ab");
    Label16 ucs = FromBytes({0x00, 'a', 0x00, 0x0A, 0x00, 'b'}, 0x00);
    EXPECT_EQ(DecodeLabel(ucs.bytes, 0, kCharsetUcs2).text, "a b");
}

TEST(Utf8, EncodesEveryLength) {
    struct Case {
        char32_t cp;
        const char *utf8;
    } cases[] = {{U'A', "A"}, {U'ü', "\xC3\xBC"}, {U'€', "\xE2\x82\xAC"}, {U'\U0001F4FB', "\xF0\x9F\x93\xBB"},
                 {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
    for (const Case &c : cases) {
        std::string out;
        AppendUtf8(out, c.cp);
        EXPECT_EQ(out, c.utf8) << static_cast<unsigned>(c.cp);
    }
}

TEST(Utf8, RejectsOverlongAndSurrogateForms) {
    const uint8_t overlong[] = {0xC0, 0xAF};
    const uint8_t surrogate[] = {0xED, 0xA0, 0x80};
    EXPECT_EQ(DecodeUtf8(overlong, sizeof overlong), std::vector<char32_t>{0xFFFD});
    EXPECT_EQ(DecodeUtf8(surrogate, sizeof surrogate), std::vector<char32_t>{0xFFFD});
}

} // namespace
