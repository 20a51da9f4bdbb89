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

TEST(DecodeLabel, CentralEuropeanNamesInEbuLatin) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{0x5E, 0x86, 'd', 0xFD, ' ', 'F', 'M'}, "Łódź FM"},
        {{'R', 'a', 'd', 'i', 'o', ' ', 0xAC, 'z', 'e', 'r', 's'}, "Radio Āzers"},
        {{0x5C, 's', 't', 0x7C}, "Ůstů"},
        {{0x7B, 'J', 'a', 'z', 'z', 0x7D, ' ', 0xDB, 'R', ' ', 0x24}, "«Jazz» čR ł"},
        {{0xA0, 0xB2, 0xA1, 0xA3, ' ', 0xBC, 0xBD, 0xBE, 0xBF}, "ĶĻŅĢ āēīū"},
        {{0x7E, 0x7F, 0x8F, 0x9F, 0x60}, "ĽĦŸÿĄ"},
    };
    for (const Case &c : cases) EXPECT_EQ(DecodeLabel(FromBytes(c.bytes).bytes, 0, kCharsetEbuLatin).text, c.text) << c.text;
}

TEST(DecodeLabel, C1ControlsOfUnicodeLabelsBecomeSpaces) {
    // U+009B would be a terminal's control sequence introducer.
    Label16 ucs = FromBytes({0x00, 'a', 0x00, 0x9B, 0x00, '2', 0x00, 'J'}, 0x00);
    EXPECT_EQ(DecodeLabel(ucs.bytes, 0, kCharsetUcs2).text, "a 2J");
    Label16 utf = FromBytes({'a', 0xC2, 0x9B, '2', 'J', 0x1B, '['});
    EXPECT_EQ(DecodeLabel(utf.bytes, 0, kCharsetUtf8).text, "a 2J [");
}

TEST(DecodeLabel, UnassignedCharsetIsReadAsEbuLatinAndMarked) {
    Label16 label = FromBytes({'K', 0x99});
    LabelText decoded = DecodeLabel(label.bytes, 0, 0x30);
    EXPECT_EQ(decoded.text, "Kü");
    EXPECT_FALSE(decoded.knownCharset);
}

TEST(DecodeLabel, ControlCodesDoNotBreakTheLine) {
    // 0x0A (line break), 0x0B (end of headline) and 0x1F (word break) are
    // codes of dynamic labels: in EBU Latin they carry no character and
    // drop out, as does the unassigned 0x00; as Unicode control characters
    // of a UCS-2 or UTF-8 label they become spaces.
    for (uint8_t code : {0x0A, 0x0B, 0x1F, 0x00}) {
        Label16 ebu = FromBytes({'a', code, 'b'});
        EXPECT_EQ(DecodeLabel(ebu.bytes, 0xE000, kCharsetEbuLatin).text, "ab") << int{code};
        EXPECT_EQ(DecodeLabel(ebu.bytes, 0xE000, kCharsetEbuLatin).shortText, "ab") << int{code};
        if (code == 0x00) continue; // U+0000 is padding in the Unicode sets
        Label16 ucs = FromBytes({0x00, 'a', 0x00, code, 0x00, 'b'}, 0x00);
        EXPECT_EQ(DecodeLabel(ucs.bytes, 0, kCharsetUcs2).text, "a b") << int{code};
        Label16 utf = FromBytes({'a', code, 'b'});
        EXPECT_EQ(DecodeLabel(utf.bytes, 0, kCharsetUtf8).text, "a b") << int{code};
    }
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

TEST(Utf8, DecodesWellFormedSequencesAtTheirLimits) {
    const uint8_t bytes[] = {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xED, 0x9F, 0xBF,
                             0xEE, 0x80, 0x80, 0xF0, 0x90, 0x80, 0x80, 0xF4, 0x8F, 0xBF, 0xBF};
    std::vector<char32_t> expected = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0x10000, 0x10FFFF};
    EXPECT_EQ(DecodeUtf8(bytes, sizeof bytes), expected);
}

TEST(Utf8, MalformedBytesBecomeReplacementCharacters) {
    // One U+FFFD for each byte that cannot start a sequence, and one for
    // each valid start cut short; the byte that cut it is read afresh.
    constexpr char32_t R = 0xFFFD;
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<char32_t> expected;
    } cases[] = {
        {"lone continuation", {0x80, 'a', 0xBF}, {R, 'a', R}},
        {"overlong slash, two bytes", {0xC0, 0xAF}, {R, R}},
        {"overlong two-byte lead C1", {0xC1, 0xBF, 'x'}, {R, R, 'x'}},
        {"overlong three bytes", {0xE0, 0x80, 0xAF}, {R, R, R}},
        {"overlong four bytes", {0xF0, 0x80, 0x80, 0xAF}, {R, R, R, R}},
        {"high surrogate", {0xED, 0xA0, 0x80}, {R, R, R}},
        {"low surrogate", {0xED, 0xBF, 0xBF}, {R, R, R}},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
        {"F5 lead", {0xF5, 0x80, 0x80, 0x80}, {R, R, R, R}},
        {"bytes F8-FF", {0xF8, 0xFB, 0xFC, 0xFE, 0xFF}, {R, R, R, R, R}},
        {"two-byte cut by ASCII", {0xC3, 'a'}, {R, 'a'}},
        {"three-byte cut after two", {0xE2, 0x82, 'b'}, {R, 'b'}},
        {"four-byte cut after three", {0xF0, 0x9F, 0x93, 'c'}, {R, 'c'}},
        {"cut by a new lead", {0xE2, 0xC3, 0xBC}, {R, U'ü'}},
        {"cut by the end", {'z', 0xF0, 0x9F, 0x93}, {'z', R}},
        {"lead alone at the end", {0xE2}, {R}},
    };
    for (const Case &c : cases) EXPECT_EQ(DecodeUtf8(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
}

TEST(DecodeLabel, MalformedUtf8NeverLeavesBadBytesInTheText) {
    // Every byte value at every position of an otherwise good label: the
    // text is always well-formed UTF-8 (checked by a strict re-decode).
    for (unsigned position = 0; position < 16; position += 5) {
        for (unsigned value = 0; value < 256; ++value) {
            Label16 label = FromBytes({'a', 0xC3, 0xBC, 0xE2, 0x82, 0xAC, 'b', 0xF0, 0x9F, 0x93, 0xBB, 'c'});
            label.bytes[position] = static_cast<uint8_t>(value);
            std::string text = DecodeLabel(label.bytes, 0xFFFF, kCharsetUtf8).text;
            std::vector<char32_t> again = DecodeUtf8(reinterpret_cast<const uint8_t *>(text.data()), text.size());
            std::string reencoded;
            for (char32_t cp : again) AppendUtf8(reencoded, cp);
            EXPECT_EQ(reencoded, text) << position << " " << value;
            for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << position << " " << value;
        }
    }
}

} // namespace
