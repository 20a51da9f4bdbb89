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

// Decodes UTF-8 bytes into code points. Bad bytes become U+FFFD the way
// the Unicode Standard recommends (substitution of maximal subparts): a
// byte that cannot start a sequence (80-BF, C0, C1, F5-FF) is one U+FFFD,
// and so is the valid start of a sequence cut short by a wrong byte or by
// the end of the bytes; overlong forms and surrogates are wrong from their
// second byte on.
std::vector<char32_t> DecodeUtf8(const uint8_t *bytes, size_t size);
