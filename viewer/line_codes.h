// The codes of one stored line, read by the rules of the document format:
// the one reader every consumer of a line goes through (the renderer, the
// plain-text decoder, the line store's marker test, the document tool's
// checks and figures).
//
// A line is a sequence of codes ended by a line end:
//   0xFF n c        a run: c repeated n times, n = 0 meaning 256
//   CR              the line end
//   "~#" m          a marker, m one of "I", "i" (contents) or "0".."9"
//                   (chapter); hidden wherever it stands
//   "~" h h         an attribute escape of value 16 x h + h (hex digits)
//   "~" otherwise   a stray "~": it begins neither; the byte that failed
//                   (the one after "~", or after "~" and one hex digit) is
//                   shown after it as a character, never read as the start
//                   of a code
//   TAB             a tab
//   any other byte  a character
#pragma once

#include <cstdint>
#include <span>

#include "viewer/document.h"

namespace viewer {

// Hex digit test of the format: "0".."9", and for bytes of 0x40 or more the
// byte with bits 5 and 7 cleared in "A".."F" (so "a".."f" and 0xC1..0xC6,
// 0xE1..0xE6 as well). Gives the value, or -1.
constexpr int HexValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 0x40) {
    const uint8_t u = b & 0x5F;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  }
  return -1;
}

inline constexpr uint8_t kMarkerLead = '#';  // the byte after "~" that begins a marker

constexpr bool IsContentsMarker(uint8_t m) { return m == 'I' || m == 'i'; }
constexpr bool IsChapterMarker(uint8_t m) { return m >= '0' && m <= '9'; }
// True for the byte after "~#" that makes a marker.
constexpr bool IsMarkerByte(uint8_t m) { return IsContentsMarker(m) || IsChapterMarker(m); }

// A CR ends a line unless the byte directly before it is 0xFF: then it is
// the count byte (13) of a run. `before` is that byte.
constexpr bool EndsLine(uint8_t before, uint8_t b) { return b == kCR && before != kRun; }

// A CR that EndsLine takes for a line end is still a run's repeated byte
// (0xFF n CR) when 0xFF stands two bytes before it: the line reads on past
// it. `two_before` is that byte.
constexpr bool IsRunsRepeatedCr(uint8_t two_before) { return two_before == kRun; }

// The marker byte when the three bytes at p are a marker, else 0. At a
// line's first byte this is the test for a contents entry or a chapter.
template <class Text>
uint8_t MarkerAt(const Text& text, Pos p) {
  if (text.At(p) != kTilde || text.At(p + 1) != kMarkerLead) return 0;
  const uint8_t m = text.At(p + 2);
  return IsMarkerByte(m) ? m : 0;
}

enum class CodeKind : uint8_t {
  kCharacter,       // value: the byte
  kTab,             // a TAB outside a run
  kRun,             // value: the repeated byte, count: 1..256
  kContentsMarker,  // value: "I" or "i"
  kChapterMarker,   // value: "0".."9"
  kEscape,          // value: the attribute value
  kStrayTilde,      // a "~" that begins neither; value: the failing byte at
                    // failing_pos, shown after the "~" as a character (a TAB
                    // expands); a CR there ends the line, and a kLineEnd at
                    // that CR follows
  kLineEnd,         // the CR at pos
};

struct Code {
  CodeKind kind = CodeKind::kCharacter;
  Pos pos = 0;  // the code's first byte
  uint8_t value = 0;
  uint16_t count = 0;
  Pos failing_pos = 0;  // stray "~" only
};

// Which codes a reading knows.
enum class Reading : uint8_t {
  kMarkup,   // every code: the screen, and plain text with its markup removed
  kRaw,      // runs and the line end; "~" is a character: plain text as stored
  kLiteral,  // every code but runs, a 0xFF is a character: a line not yet encoded
};

// The bytes of a text that is not a Document, read as Document::At reads:
// past the end every byte is a CR.
struct TextBytes {
  std::span<const uint8_t> bytes;
  uint8_t At(Pos p) const { return p < bytes.size() ? bytes[p] : kCR; }
  Pos TextSize() const { return static_cast<Pos>(bytes.size()); }
};

// Reads the line that starts at `start` and hands each code to
// visit(const Code&), the line end last. Text gives At(Pos), a CR past its
// end, and TextSize(). Gives the position after the line, at most the
// text's size.
template <Reading R = Reading::kMarkup, class Text, class Visit>
Pos ReadLine(const Text& text, Pos start, Visit&& visit) {
  Pos p = start;
  for (;;) {
    const Pos here = p;
    const uint8_t b = text.At(p++);
    if (b == kRun && R != Reading::kLiteral) {
      const uint8_t n = text.At(p++);
      const uint8_t c = text.At(p++);
      visit(Code{CodeKind::kRun, here, c, static_cast<uint16_t>(n ? n : 256), 0});
      continue;
    }
    if (b == kCR) {
      visit(Code{CodeKind::kLineEnd, here, b, 0, 0});
      break;
    }
    // Each visit names its kind as a constant, so that the visitor's
    // switch on it folds away where the reader is inlined.
    if (b != kTilde || R == Reading::kRaw) {
      if (b == kTab) {
        visit(Code{CodeKind::kTab, here, b, 0, 0});
      } else {
        visit(Code{CodeKind::kCharacter, here, b, 0, 0});
      }
      continue;
    }
    const uint8_t b1 = text.At(p);
    if (b1 == kMarkerLead) {
      const uint8_t m = text.At(p + 1);
      if (IsContentsMarker(m)) {
        visit(Code{CodeKind::kContentsMarker, here, m, 0, 0});
        p += 2;
        continue;
      }
      if (IsChapterMarker(m)) {
        visit(Code{CodeKind::kChapterMarker, here, m, 0, 0});
        p += 2;
        continue;
      }
    }
    const int hi = HexValue(b1);
    Pos failing = p;
    if (hi >= 0) {
      const int lo = HexValue(text.At(p + 1));
      if (lo >= 0) {
        visit(Code{CodeKind::kEscape, here, static_cast<uint8_t>(hi * 16 + lo), 0, 0});
        p += 2;
        continue;
      }
      failing = p + 1;
    }
    const uint8_t f = text.At(failing);
    visit(Code{CodeKind::kStrayTilde, here, f, 0, failing});
    p = failing + 1;
    if (f == kCR) {
      visit(Code{CodeKind::kLineEnd, failing, kCR, 0, 0});
      break;
    }
  }
  const Pos size = text.TextSize();
  return p > size ? size : p;
}

}  // namespace viewer
