// UTF-8 encoding and decoding of code points, for label conversion and
// JSON output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends the UTF-8 form of a code point; a surrogate or a value beyond
// U+10FFFF is written as U+FFFD.
void AppendUtf8(std::string &out, char32_t codePoint);

// Decodes UTF-8 bytes into code points; every malformed sequence, and a
// sequence cut off by the end of the bytes, becomes one U+FFFD.
std::vector<char32_t> DecodeUtf8(const uint8_t *bytes, size_t size);
