// The complete EBU Latin based repertoire (ETSI TS 101 756 Table 1), the
// default character set of DAB labels (FIG 1 character set 0), mapped to
// Unicode.
#pragma once

#include <cstdint>

// Unicode code point of one EBU Latin byte; 0 where the repertoire has no
// character (the unused positions and the dynamic-label control codes).
char32_t EbuLatinToUnicode(uint8_t byte);
