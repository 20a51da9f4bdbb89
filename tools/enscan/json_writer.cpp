// Writing Json values in the tool's layout, and building them call by call.
#include "json_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "safe_text.h"
#include "utf8.h"

// Works on text that nlohmann has already escaped: the string is dumped, the surrounding quotes
// are cut off, and the rest is decoded into code points and rebuilt one at a time. The caller adds
// its own quotes, as Value does for names and strings.
std::string JsonEscape(std::string_view text) {
    // nlohmann's replacing handler makes the bytes valid UTF-8 (a file name,
    // a label: each ill-formed sequence becomes U+FFFD) and escapes quotes,
    // backslashes and C0 controls. What a terminal would still act on (DEL,
    // C1 controls, format characters) is escaped here, and so are \b and \f
    // in the one form that every other control has.
    const std::string dumped = Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    // A dumped string has at least its two quotes, so the size minus two cannot go below zero; an
    // empty text gives length 0.
    const std::vector<char32_t> codePoints =
        DecodeUtf8(reinterpret_cast<const uint8_t *>(dumped.data()) + 1, dumped.size() - 2); // without the quotes
    std::string out;
    char escape[12];
    for (size_t i = 0; i < codePoints.size(); ++i) {
        const char32_t cp = codePoints[i];
        // A backslash is taken together with the character after it, so the second half of an
        // escaped backslash cannot start another escape. The text backslash, b arrives here as two
        // backslashes and a b: the pair is copied whole and the b stays plain text instead of
        // turning into a backspace.
        if (cp == '\\' && i + 1 < codePoints.size()) {
            const char32_t next = codePoints[++i];
            if (next == 'b' || next == 'f') {
                out += next == 'b' ? "\\u0008" : "\\u000c";
            } else {
                out += '\\';
                AppendUtf8(out, next);
            }
        } else if (cp >= 0x7f && IsUnsafeForTerminal(cp)) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
            out += escape;
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out;
}

namespace {

struct JsonText {
    JsonLayout layout;
    const std::set<std::string, std::less<>> &oneDecimalKeys;
    std::string out;

    void NewLine(size_t depth) {
        out += '\n';
        out.append(depth * 2, ' ');
    }

    static bool Plain(const Json &value) { return !value.is_object() && !value.is_array(); }

    // The key decides the precision: 12.345 is written as 12.3 under a key in oneDecimalKeys and
    // as 12.345 under another. JSON has no notation for infinity or NaN, hence the null.
    void Number(double value, std::string_view key) {
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
        char text[40];
        std::snprintf(text, sizeof text, "%.*f", oneDecimalKeys.count(key) ? 1 : 3, value);
        // A small negative such as -0.0004 rounds to -0.000; the sign is dropped so that it reads
        // as zero.
        if (std::strcmp(text, "-0.000") == 0) std::snprintf(text, sizeof text, "0.000");
        out += text;
    }

    void Value(const Json &value, size_t depth, std::string_view key) {
        switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto &[name, member] : value.items()) {
                if (!first) out += ',';
                if (layout == JsonLayout::Indented) {
                    NewLine(depth + 1);
                } else if (!first) {
                    out += ' ';
                }
                first = false;
                out += '"' + JsonEscape(name) + "\": ";
                Value(member, depth + 1, name);
            }
            if (layout == JsonLayout::Indented) NewLine(depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            // all_of is true for an array without elements, so an empty one takes the one-line
            // path and prints as [].
            const bool oneLine = layout == JsonLayout::OneLine || std::all_of(value.begin(), value.end(), Plain);
            out += '[';
            bool first = true;
            for (const Json &element : value) {
                if (!first) out += ',';
                if (!oneLine) {
                    NewLine(depth + 1);
                } else if (!first) {
                    out += ' ';
                }
                first = false;
                // Elements are written under the array's own key, so a list of measurements gets
                // the precision set for that key.
                Value(element, depth + 1, key);
            }
            if (!oneLine && !value.empty()) NewLine(depth);
            out += ']';
            return;
        }
        case Json::value_t::string: out += '"' + JsonEscape(value.get_ref<const std::string &>()) + '"'; return;
        case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case Json::value_t::number_integer: out += std::to_string(value.get<int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(value.get<uint64_t>()); return;
        case Json::value_t::number_float: Number(value.get<double>(), key); return;
        case Json::value_t::null:
        case Json::value_t::binary:
        case Json::value_t::discarded: out += "null"; return;
        }
    }
};

} // namespace

std::string WriteJson(const Json &value, JsonLayout layout, const std::set<std::string, std::less<>> &oneDecimalKeys) {
    JsonText text{layout, oneDecimalKeys, {}};
    text.Value(value, 0, {});
    return std::move(text.out);
}

// Finds or makes the place for one value: the root when nothing is open, a new last element in an
// array, the member named key_ in an object. A call on an array appends, so it must run exactly
// once per value; in an object a repeated key overwrites the earlier value.
Json &JsonWriter::Slot() {
    if (open_.empty()) return root_;
    Json &container = *open_.back();
    if (container.is_array()) {
        container.push_back(nullptr);
        return container.back();
    }
    return container[key_];
}

// Only the innermost open container grows, so the pointers to the ones
// around it stay valid.
void JsonWriter::BeginObject() {
    Json &slot = Slot();
    slot = Json::object();
    open_.push_back(&slot);
}

void JsonWriter::BeginArray() {
    Json &slot = Slot();
    slot = Json::array();
    open_.push_back(&slot);
}

// Closing only drops the pointer, since the value already sits in the tree. Something must be
// open: pop_back on an empty vector is undefined.
void JsonWriter::EndObject() { open_.pop_back(); }
void JsonWriter::EndArray() { open_.pop_back(); }
void JsonWriter::Key(std::string_view key) { key_ = key; }
void JsonWriter::String(std::string_view utf8) { Slot() = std::string(utf8); }
void JsonWriter::Number(uint64_t value) { Slot() = value; }
void JsonWriter::Signed(int64_t value) { Slot() = value; }

void JsonWriter::Value(Json value) {
    if (value.is_discarded()) value = nullptr;
    Slot() = std::move(value);
}

// The precision belongs to the key, not to this one number: every fractional value under the same
// key, anywhere in the document, is written with one decimal, including those given through Real.
void JsonWriter::Decimal(double value) {
    oneDecimalKeys_.insert(key_);
    Slot() = value;
}

void JsonWriter::Real(double value) {
    if (std::isfinite(value)) {
        Slot() = value;
    } else {
        Slot() = nullptr;
    }
}

void JsonWriter::Bool(bool value) { Slot() = value; }
void JsonWriter::Null() { Slot() = nullptr; }
