// A strict JSON syntax check for the tests: the tool's JSON must parse, and
// be UTF-8 as JSON text must be (RFC 8259, section 8.1).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

// Checks JSON text by recursive descent without building any data. Valid first checks the encoding
// of the whole text, then moves a single cursor, pos_, over it. Value chooses a rule by the next
// character, and Sequence calls back into Value for nested objects and arrays. Each rule returns
// false at the first mismatch and leaves the cursor where it stopped, so a failed check cannot be
// resumed.
class JsonSyntaxCheck {
public:
    // True when text is exactly one JSON value (with surrounding blanks).
    static bool Valid(const std::string &text) {
        if (!WellFormedUtf8(text)) return false;
        JsonSyntaxCheck c(text);
        c.Blank();
        if (!c.Value()) return false;
        c.Blank();
        // Text left over after the value, as in "{} x", makes the whole invalid.
        return c.pos_ == text.size();
    }

    // Every byte part of a well-formed UTF-8 sequence: no stray
    // continuation byte, no overlong form, no surrogate, nothing beyond
    // U+10FFFF, no sequence cut short.
    static bool WellFormedUtf8(const std::string &text) {
        for (size_t i = 0; i < text.size();) {
            const unsigned char b = static_cast<unsigned char>(text[i]);
            // The lead byte gives the length. C0 and C1 could only begin overlong forms, and F5
            // and up would pass U+10FFFF, so like stray continuation bytes they get 0.
            size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
            if (n == 0 || i + n > text.size()) return false;
            // The mask keeps the payload bits of the lead: for n = 3 it is 0x0F, so E2 82 AC
            // starts with 2 and ends as 0x20AC.
            uint32_t cp = n == 1 ? b : b & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k) {
                const unsigned char c = static_cast<unsigned char>(text[i + k]);
                if ((c & 0xC0) != 0x80) return false;
                cp = (cp << 6) | (c & 0x3F);
            }
            // Smallest code point that needs each length, indexed by n. E0 80 AF decodes to 0x2F,
            // below 0x800, and is refused as overlong.
            const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            i += n;
        }
        return true;
    }

private:
    explicit JsonSyntaxCheck(const std::string &text) : s_(text) {}

    bool More() const { return pos_ < s_.size(); }
    // The zero returned at the end matches no character the rules look for, so callers need no
    // bounds check of their own.
    char Peek() const { return More() ? s_[pos_] : '\0'; }
    void Blank() {
        while (More() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) ++pos_;
    }
    bool Literal(const char *word) {
        std::string w(word);
        if (s_.compare(pos_, w.size(), w) != 0) return false;
        pos_ += w.size();
        return true;
    }
    bool String() {
        if (Peek() != '"') return false;
        ++pos_;
        while (More()) {
            unsigned char ch = static_cast<unsigned char>(s_[pos_++]);
            if (ch == '"') return true;
            // Control characters may stand in a string only as escapes.
            if (ch < 0x20) return false;
            if (ch == '\\') {
                char e = Peek();
                ++pos_;
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i, ++pos_)
                        if (!std::isxdigit(static_cast<unsigned char>(Peek()))) return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    // A backslash at the very end of the text also lands here, because Peek then
                    // gives zero.
                    return false;
                }
            }
        }
        return false;
    }
    bool Number() {
        size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
        // Refuses leading zeros: "012" fails, while "0" and "0.5" pass.
        if (Peek() == '0' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) return false;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        if (Peek() == '.') { // a fraction needs digits after its point
            ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!std::isdigit(static_cast<unsigned char>(Peek()))) return false;
            while (std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        }
        return pos_ > start;
    }
    // Reads a bracketed, comma-separated list, with element reading one entry. The cursor must be
    // on the opening bracket, which Value has already seen.
    template <typename Element>
    bool Sequence(char close, Element element) {
        ++pos_;
        Blank();
        // Only an empty list may close here. After a comma the loop demands another element, so
        // "[1,]" fails.
        if (Peek() == close) return ++pos_, true;
        for (;;) {
            Blank();
            if (!element()) return false;
            Blank();
            if (Peek() == close) return ++pos_, true;
            if (Peek() != ',') return false;
            ++pos_;
        }
    }
    bool Value() {
        switch (Peek()) {
        case '{':
            // A member is a string key, a colon and a value. Keys are not remembered, so
            // duplicates pass.
            return Sequence('}', [this] {
                if (!String()) return false;
                Blank();
                if (Peek() != ':') return false;
                ++pos_;
                Blank();
                return Value();
            });
        case '[': return Sequence(']', [this] { return Value(); });
        case '"': return String();
        case 't': return Literal("true");
        case 'f': return Literal("false");
        case 'n': return Literal("null");
        // Any other character, and the end of the text, goes to Number, which fails unless it
        // finds a digit or a minus sign followed by one.
        default: return Number();
        }
    }

    // Held by reference, so the text must outlive the checker.
    const std::string &s_;
    size_t pos_ = 0;
};
