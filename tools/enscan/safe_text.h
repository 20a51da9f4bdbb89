// Making text safe where it goes: valid UTF-8 for JSON whatever bytes came
// in (a file name in the Windows ANSI code page, a label), and text for a
// terminal or a text log in which no byte can move the cursor, retitle the
// window or turn the line around (control and format characters escaped).
#pragma once

#include <string>
#include <string_view>

// The bytes as valid UTF-8: every ill-formed sequence becomes U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// A name as the system handed it to the program (a command-line argument,
// a path) in UTF-8: from the ANSI code page on Windows; elsewhere the bytes
// are taken as UTF-8 and what is not becomes U+FFFD.
std::string SystemTextToUtf8(std::string_view text);

// Whether a code point is shown escaped on a terminal: C0 controls, DEL,
// C1 controls, and the invisible format characters (bidirectional marks,
// embeddings, overrides and isolates, zero-width characters, the byte
// order mark, the line and paragraph separators, the soft hyphen).
bool IsUnsafeForTerminal(char32_t codePoint);

// Text for a terminal or a text log: line ends stay (LF, CR LF), every other unsafe
// code point below 0x80 is written \xNN (\x1b for ESC), one above as
// U+NNNN, and each byte that is not UTF-8 as \xNN.
std::string TerminalSafe(std::string_view bytes);
