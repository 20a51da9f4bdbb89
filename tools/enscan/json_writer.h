// A small writer of indented JSON text: objects, arrays (an array of
// plain values can be kept on one line), strings with escapes, numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
public:
    void BeginObject();
    void EndObject();
    // inlineValues: the elements stay on the array's line.
    void BeginArray(bool inlineValues = false);
    void EndArray();
    void Key(std::string_view key);

    void String(std::string_view utf8);
    void Number(uint64_t value);
    // A number with one decimal place.
    void Decimal(double value);
    // A measured value, to three decimals (null when it is not finite).
    void Real(double value);
    void Bool(bool value);
    void Null();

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

    // The finished text, ending in a line break.
    std::string Take();

private:
    struct Level {
        bool inlineValues;
        bool empty;
    };
    void BeforeValue();
    void NewLine();
    void Close(char bracket);

    std::string out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// Escapes text for a JSON string literal (without quotes): valid UTF-8
// whatever the bytes (each ill-formed sequence becomes U+FFFD), control and
// format characters as \u escapes.
std::string JsonEscape(std::string_view text);
