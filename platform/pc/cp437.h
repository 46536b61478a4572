// Code page 437: the one table from screen bytes to Unicode, and its reverse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// The glyph of a screen byte as a Unicode code point. 0x00 is a blank,
// 0x01 to 0x1F and 0x7F are their graphic glyphs, 0xE1 is sharp s.
char32_t Cp437ToUnicode(uint8_t byte);

// The glyph of a screen byte as UTF-8 (one to three bytes).
const std::string& Cp437ToUtf8(uint8_t byte);

// The screen byte that shows a code point, derived from the table above.
// A blank maps to 0x20 (never 0x00). Gives nothing for code points that
// code page 437 cannot show.
std::optional<uint8_t> UnicodeToCp437(char32_t cp);

// A plain ASCII stand-in for a screen byte, for terminals whose locale is
// not UTF-8: box drawing becomes + - | and =, shades become # and the
// accented letters their base letter. Always printable (0x20 to 0x7E).
char Cp437ToAscii(uint8_t byte);

}  // namespace pc
