// Code page 437 and UTF-8 for a table's values. The table unit keeps a
// value's bytes as the caller gives them; a caller whose tables are in
// code page 437 (as DOS programs write them) and whose own text is UTF-8
// converts with these. Host builds only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbase {

// The UTF-8 text of code page 437 bytes: each byte its glyph (0x00 a
// blank, 0x01 to 0x1F and 0x7F their graphic glyphs, 0xE1 sharp s).
std::string DbNachUtf8(std::string_view Cp437);

// The code page 437 bytes of a UTF-8 text; nothing when the text is no
// valid UTF-8 or holds a character code page 437 cannot show.
std::optional<std::string> DbAusUtf8(std::string_view Utf8);

}  // namespace dbase
