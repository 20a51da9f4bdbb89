// A small JSON reader for the corpus descriptions the tests compare with.
// Enough for well-formed files: objects, arrays, strings (with \u escapes
// to UTF-8), numbers, true, false, null.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace mini_json {

// Holds one parsed JSON value of any kind as a tree: arrays keep their children in items, objects
// in members, and only the fields that belong to kind are filled. ParseFile reads the whole text
// and hands it to Parser, whose ParseValue calls itself for each nested value and returns finished
// Values by copy or move. Callers then walk the tree with the lookup operators and convert leaves
// with Int, Hex or Bytes.
struct Value {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Value> items;
    std::map<std::string, Value> members;

    bool IsNull() const { return kind == Null; }
    // A missing key, or a value that is no object, yields one shared null Value, so chained
    // lookups need no check at each step.
    const Value &operator[](const std::string &key) const {
        static const Value none;
        auto it = members.find(key);
        return it == members.end() ? none : it->second;
    }
    // Unlike a key lookup, an index past the end throws std::out_of_range.
    const Value &operator[](size_t i) const { return items.at(i); }
    size_t size() const { return kind == Array ? items.size() : members.size(); }
    bool Has(const std::string &key) const { return members.count(key) != 0; }
    // Drops any fraction towards zero, so 2.9 gives 2.
    long long Int() const { return static_cast<long long>(number); }
    // Numbers written as "0x4FFE" strings, or plain numbers.
    uint32_t Hex() const {
        if (kind == Number) return static_cast<uint32_t>(number);
        // Base 16 accepts the 0x prefix or its absence: "0x4FFE" and "4FFE" both give 20478.
        return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    }
    // A hex byte string ("4291...") as bytes.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        // Takes two digits at a time, so "4291" gives 0x42, 0x91; an odd last digit is dropped.
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            out.push_back(static_cast<uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
        return out;
    }
};

class Parser {
public:
    explicit Parser(const std::string &s) : s_(s) {}
    // Reads one value from the current position and ignores whatever follows it.
    Value Parse() {
        Value v = ParseValue();
        return v;
    }

private:
    void Skip() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\r' || s_[p_] == '\t')) ++p_;
    }
    // Leaves p_ just behind the value without skipping the space after it, so the callers call
    // Skip before they look for a comma or bracket.
    Value ParseValue() {
        Skip();
        Value v;
        if (p_ >= s_.size()) return v;
        char c = s_[p_];
        if (c == '{') {
            v.kind = Value::Object;
            ++p_;
            Skip();
            // Empty objects must leave here, because the loop below expects at least one member.
            if (s_[p_] == '}') {
                ++p_;
                return v;
            }
            for (;;) {
                Skip();
                std::string key = ParseString();
                Skip();
                ++p_; // ':'
                // A repeated key keeps its last value.
                v.members[key] = ParseValue();
                Skip();
                if (s_[p_++] == '}') break; // else ','
            }
        } else if (c == '[') {
            v.kind = Value::Array;
            ++p_;
            Skip();
            if (s_[p_] == ']') {
                ++p_;
                return v;
            }
            for (;;) {
                v.items.push_back(ParseValue());
                Skip();
                if (s_[p_++] == ']') break;
            }
        } else if (c == '"') {
            v.kind = Value::String;
            v.text = ParseString();
        } else if (s_.compare(p_, 4, "true") == 0) {
            v.kind = Value::Bool;
            v.boolean = true;
            p_ += 4;
        } else if (s_.compare(p_, 5, "false") == 0) {
            v.kind = Value::Bool;
            p_ += 5;
        } else if (s_.compare(p_, 4, "null") == 0) {
            // Only the position moves, since a new Value is already Null.
            p_ += 4;
        } else {
            v.kind = Value::Number;
            char *end = nullptr;
            v.number = std::strtod(s_.c_str() + p_, &end);
            // strtod reports where the number ended, which becomes the next read position.
            p_ = static_cast<size_t>(end - s_.c_str());
        }
        return v;
    }
    // The code point as 1 to 4 bytes: a lead byte marking how many follow,
    // then six bits a byte, most significant first.
    static void PutUtf8(std::string &out, uint32_t cp) {
        // U+00E9 needs one following byte: 0xC0 | 3 gives 0xC3, then 0x80 | 0x29 gives 0xA9.
        const int following = cp < 0x80 ? 0 : cp < 0x800 ? 1 : cp < 0x10000 ? 2 : 3;
        static const uint8_t kLead[4] = {0x00, 0xC0, 0xE0, 0xF0};
        out += static_cast<char>(kLead[following] | (cp >> (6 * following)));
        for (int k = following - 1; k >= 0; --k) out += static_cast<char>(0x80 | ((cp >> (6 * k)) & 0x3F));
    }
    // Expects p_ on the opening quote and leaves it behind the closing one; serves both keys and
    // values.
    std::string ParseString() {
        std::string out;
        ++p_; // opening quote
        while (p_ < s_.size() && s_[p_] != '"') {
            char c = s_[p_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            char e = s_[p_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp = static_cast<uint32_t>(std::strtoul(s_.substr(p_, 4).c_str(), nullptr, 16));
                p_ += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(p_, 2, "\\u") == 0) {
                    uint32_t lo = static_cast<uint32_t>(std::strtoul(s_.substr(p_ + 2, 4).c_str(), nullptr, 16));
                    p_ += 6;
                    // Each half of a surrogate pair carries ten bits: D83D and DE00 give 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            // Escaped quotes, backslashes and slashes stand for themselves.
            default: out += e; break;
            }
        }
        ++p_; // closing quote
        return out;
    }
    // A reference, so the text must outlive the parser.
    const std::string &s_;
    size_t p_ = 0;
};

// A file that cannot be opened reads as empty text and gives a Null value, not an error.
inline Value ParseFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string text = buffer.str();
    return Parser(text).Parse();
}

} // namespace mini_json
