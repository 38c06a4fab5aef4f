// How a code page 437 byte looks on a terminal of today. Every byte has a
// printable glyph, the control range included, so no byte of a tag or a
// message can ever act on the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace arecon {

// The byte's glyph as UTF-8 (0x00 and 0x20 are blanks, 0xFF a no-break space).
std::string_view cp437Utf8(std::uint8_t byte);
// A printable ASCII character (0x20..0x7E) standing in for the byte's glyph,
// for terminals and logs whose character set is not UTF-8.
char cp437Ascii(std::uint8_t byte);
// One of the two above, appended to `out`.
void appendGlyph(std::string& out, std::uint8_t byte, bool utf8);

}  // namespace arecon
