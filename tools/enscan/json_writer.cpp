#include "json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "safe_text.h"
#include "utf8.h"

std::string JsonEscape(std::string_view text) {
    // Whatever bytes came in (a file name, a label), the JSON is valid UTF-8;
    // what a terminal would act on is written as an escape.
    // (Decoding turns each ill-formed sequence into U+FFFD.)
    std::string out;
    const std::vector<char32_t> codePoints =
        DecodeUtf8(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    for (char32_t cp : codePoints) {
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (IsUnsafeForTerminal(cp)) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
                out += escape;
            } else {
                AppendUtf8(out, cp);
            }
        }
    }
    return out;
}

void JsonWriter::NewLine() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level &level = levels_.back();
    if (!level.empty) out_ += ',';
    if (level.inlineValues) {
        if (!level.empty) out_ += ' ';
    } else {
        NewLine();
    }
    level.empty = false;
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    levels_.push_back({false, true});
}

void JsonWriter::BeginArray(bool inlineValues) {
    BeforeValue();
    out_ += '[';
    levels_.push_back({inlineValues, true});
}

void JsonWriter::Close(char bracket) {
    Level level = levels_.back();
    levels_.pop_back();
    if (!level.empty && !level.inlineValues) NewLine();
    out_ += bracket;
}

void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::Key(std::string_view key) {
    BeforeValue();
    out_ += '"' + JsonEscape(key) + "\": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    out_ += '"' + JsonEscape(utf8) + '"';
}

void JsonWriter::Real(double value) {
    if (!std::isfinite(value)) {
        Null();
        return;
    }
    BeforeValue();
    char text[40];
    std::snprintf(text, sizeof text, "%.3f", value);
    if (std::strcmp(text, "-0.000") == 0) std::snprintf(text, sizeof text, "0.000");
    out_ += text;
}

void JsonWriter::Number(uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Decimal(double value) {
    BeforeValue();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    out_ += text;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

std::string JsonWriter::Take() {
    out_ += '\n';
    return std::move(out_);
}
