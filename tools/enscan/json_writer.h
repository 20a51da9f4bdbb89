// The tool's JSON: records are built as nlohmann::ordered_json values (keys
// keep the order in which they are set, which is the documented order) and
// written in the tool's one layout by WriteJson. JsonWriter builds such a
// value call by call, for the long nested records of the report.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

// Indented: two spaces a level, each member and each object on its own
// line, an array of plain values (no object or array in it) on one line.
// OneLine: the same text on one line, ", " between members and elements.
enum class JsonLayout { Indented, OneLine };

// Numbers with a fraction print with three decimals (null when not finite),
// those of the keys in oneDecimalKeys with one. No line break at the end.
std::string WriteJson(const Json &value, JsonLayout layout, const std::set<std::string, std::less<>> &oneDecimalKeys = {});

// Builds a Json value with the calls of a streaming writer.
class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view utf8);
    void Number(uint64_t value);
    void Signed(int64_t value);
    // A number with one decimal place.
    void Decimal(double value);
    // A measured value, to three decimals (null when it is not finite).
    void Real(double value);
    void Bool(bool value);
    void Null();
    // A value built elsewhere (a null one for a discarded parse).
    void Value(Json value);

    // Shorthands for a key followed by its value.
    void Field(std::string_view key, uint64_t value) {
        Key(key);
        Number(value);
    }
    void RealField(std::string_view key, double value) {
        Key(key);
        Real(value);
    }
    void Field(std::string_view key, std::string_view value) {
        Key(key);
        String(value);
    }

    // The finished text, indented and ending in a line break.
    std::string Take() { return WriteJson(root_, JsonLayout::Indented, oneDecimalKeys_) + "\n"; }
    // The same on one line, without the line break.
    std::string TakeLine() { return WriteJson(root_, JsonLayout::OneLine, oneDecimalKeys_); }

private:
    Json &Slot(); // where the next value goes

    Json root_;
    std::vector<Json *> open_; // the objects and arrays begun and not ended, innermost last
    std::string key_;
    std::set<std::string, std::less<>> oneDecimalKeys_;
};

// Escapes text for a JSON string literal (without quotes): valid UTF-8
// whatever the bytes (each ill-formed sequence becomes U+FFFD), control and
// format characters as \u escapes.
std::string JsonEscape(std::string_view text);
