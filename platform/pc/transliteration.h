// Unicode to code page 437 for text the code page cannot show as it is:
// the one table of usual stand-ins ("„" as ", "…" as ..., "€" as EUR,
// "ŝ" as s) and of compositions (a letter and a combining mark as the
// code page's composed letter), for the viewer's shown text and the
// document tool's messages alike.
//
// The table is generated from the Unicode data by make_transliteration.py
// beside this file; its hand-written part there holds the stand-ins no
// decomposition gives (quotes, dashes, the euro sign, letters such as "ø").
// Where no stand-in fits (CJK, emoji), a character is shown as kUnknownGlyph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// "¿": the glyph of a character that neither has a code page 437 byte nor a
// stand-in.
inline constexpr uint8_t kUnknownGlyph = 0xA8;

// True for a combining mark (Unicode general category Mn or Me): it belongs
// to the character before it.
bool IsCombiningMark(char32_t cp);

// Composes a combining mark into `base` where the composed character (NFC)
// has a code page 437 byte: "e" and U+0301 become "é". False, `base` left
// as it is, where it has none.
bool ComposeInto(char32_t& base, char32_t mark);

// The usual stand-in of a code point that code page 437 has no byte for, as
// code page 437 bytes (ASCII mostly; may be empty, for invisible characters
// such as U+200B). Nothing for a code point without one (CJK, emoji,
// control characters) and for one the code page holds.
std::optional<std::string_view> Cp437StandIn(char32_t cp);

// How one character goes into a line of code page 437 text.
struct Cp437Form {
  enum class Kind : uint8_t {
    kByte,     // its own byte
    kStandIn,  // its stand-in
    kUnknown,  // kUnknownGlyph: nothing fits
  };
  Kind kind = Kind::kUnknown;
  std::string_view bytes;  // the code page 437 bytes that show it
};

// The form of a code point in a line of text: its own byte where that is
// one a line holds as a character (TAB is the tab; the glyphs whose bytes
// are 0x00, CR, TAB and 0xFF are not, so "♪" is unknown and the no-break
// space is a blank), else its stand-in, else kUnknownGlyph. Control
// characters other than TAB are unknown.
Cp437Form Cp437FormOf(char32_t cp);

// One line of UTF-8 text (no line end) in code page 437: combining marks
// composed into the character before them, or dropped (a stand-in) where
// the composed character has no byte; every character as Cp437FormOf
// says; a byte that begins no valid UTF-8 sequence unknown.
struct Cp437Line {
  std::string bytes;       // code page 437
  uint32_t stand_ins = 0;  // characters shown by a stand-in (or dropped marks)
  uint32_t unknown = 0;    // characters shown as kUnknownGlyph
};
Cp437Line Utf8LineToCp437(std::string_view line);

}  // namespace pc
