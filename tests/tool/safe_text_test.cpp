// Text made safe for JSON and for a terminal: ill-formed UTF-8 replaced or
// escaped, control and format characters escaped, everything else kept.
#include <gtest/gtest.h>

#include <string>

#include "json_writer.h"
#include "safe_text.h"
#include "tool/json_check.h"

namespace {

// One input with its two expected forms; the strings hold raw bytes, so a row can carry ill-formed
// UTF-8.
struct TextCase {
    const char *what;
    std::string in;
    std::string terminal; // TerminalSafe
    std::string json;     // JsonEscape
};

// On a terminal a bad byte shows as \x and two digits, a valid but unwanted code point as U+ and
// its number: e2 80 ae is U+202E. In JSON a cut sequence (e2 82) gives one U+FFFD, the surrogate
// ed a0 80 three. Literals are split before "def" and "b", which a hex escape would otherwise
// swallow as digits.
const TextCase kCases[] = {
    {"plain ASCII and UTF-8 stay", "Radio Z\xc3\xbcrich \xe2\x82\xac", "Radio Z\xc3\xbcrich \xe2\x82\xac",
     "Radio Z\xc3\xbcrich \xe2\x82\xac"},
    {"line ends stay on a terminal", "a\nb\r\n", "a\nb\r\n", "a\\nb\\r\\n"},
    {"ESC, CSI sequence, BEL", "\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07",
     "\\u001b[2J\\u001b]0;title\\u0007"},
    {"BS, CR, DEL, tab", "a\bb\rc\x7f\t", "a\\x08b\\x0dc\\x7f\\x09", "a\\u0008b\\rc\\u007f\\t"},
    {"C1 control CSI (U+009B)", "x\xc2\x9by", "xU+009By", "x\\u009by"},
    {"right-to-left override", "abc\xe2\x80\xae" "def", "abcU+202Edef", "abc\\u202edef"},
    {"byte order mark", "\xef\xbb\xbfhi", "U+FEFFhi", "\\ufeffhi"},
    {"line separator", "a\xe2\x80\xa8" "b", "aU+2028b", "a\\u2028b"},
    {"isolate and zero-width joiner", "\xe2\x81\xa6x\xe2\x80\x8d", "U+2066xU+200D", "\\u2066x\\u200d"},
    {"a byte that is not UTF-8", "Z\xfcrich", "Z\\xfcrich", "Z\xef\xbf\xbdrich"},
    {"a sequence cut short", "ab\xe2\x82", "ab\\xe2\\x82", "ab\xef\xbf\xbd"},
    {"an overlong slash and a surrogate", "\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80",
     "\xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"quote and backslash", "\"\\", "\"\\", "\\\"\\\\"},
};

TEST(SafeText, TerminalAndJsonForms) {
    for (const TextCase &c : kCases) {
        EXPECT_EQ(TerminalSafe(c.in), c.terminal) << c.what;
        EXPECT_EQ(JsonEscape(c.in), c.json) << c.what;
        // JsonEscape adds no quotes of its own, so they are put round it to make a whole JSON
        // string.
        EXPECT_TRUE(JsonSyntaxCheck::Valid("\"" + JsonEscape(c.in) + "\"")) << c.what;
    }
}

TEST(SafeText, ValidUtf8ReplacesOnlyWhatIsIllFormed) {
    EXPECT_EQ(ValidUtf8("B\xc3\xa4sic"), "B\xc3\xa4sic");
    // e4 opens a three-byte sequence, but 's' cannot continue it: only e4 is replaced.
    EXPECT_EQ(ValidUtf8("B\xe4sic"), "B\xef\xbf\xbdsic");
    // The length 3 keeps the text from ending at its NUL.
    EXPECT_EQ(ValidUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
#if !defined(_WIN32)
    EXPECT_EQ(SystemTextToUtf8("caf\xe9.fic"), "caf\xef\xbf\xbd.fic");
#endif
}

} // namespace
