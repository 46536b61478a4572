// The codes of one stored line as the stripping readers (RenderLine and
// DecodeLine outside raw mode) take them: characters, tabs, runs, markers,
// attribute escapes, broken escapes and the line end. The tool uses the walk
// to count a document's figures, to check its rules, and on a source line
// read literally, to learn which bytes an escape would swallow.
#pragma once

#include <cstdint>
#include <span>

#include "viewer/document.h"

namespace mkdoc {

enum class CodeKind : uint8_t {
  kCharacter,     // value: the byte
  kTab,           // a TAB outside a run
  kRun,           // value: the repeated byte, count: 1..256
  kMarker,        // value: the byte after "~#" ("I", "i", "0".."9")
  kEscape,        // value: the attribute value
  kBrokenEscape,  // a "~" that begins neither; value: the failing byte at failing_pos,
                  // shown after the "~" as a character (a TAB expands); a CR there
                  // ends the line, and a kLineEnd at that CR follows
  kLineEnd,       // the CR at pos
};

struct Code {
  CodeKind kind = CodeKind::kCharacter;
  viewer::Pos pos = 0;          // the code's first byte
  uint8_t value = 0;
  uint16_t count = 0;
  viewer::Pos failing_pos = 0;  // broken escape only
};

// Reads the line that starts at `start` in `text` and hands each code to
// visit(const Code&), the line end last. Past the end of the text every
// byte reads as CR, as in Document::At. With runs = false a 0xFF is an
// ordinary character: the literal reading of a line that is not encoded
// yet. Gives the position after the line, at most the text's size.
template <class Visit>
viewer::Pos WalkLine(std::span<const uint8_t> text, viewer::Pos start, bool runs, Visit&& visit) {
  const viewer::Pos size = static_cast<viewer::Pos>(text.size());
  auto at = [&](viewer::Pos p) -> uint8_t { return p < size ? text[p] : viewer::kCR; };
  // A byte taken as a character; true when it ends the line.
  auto character = [&](viewer::Pos p) {
    const uint8_t b = at(p);
    if (b == viewer::kCR) {
      visit(Code{CodeKind::kLineEnd, p, b, 0, 0});
      return true;
    }
    visit(Code{b == viewer::kTab ? CodeKind::kTab : CodeKind::kCharacter, p, b, 0, 0});
    return false;
  };
  viewer::Pos p = start;
  for (;;) {
    const viewer::Pos here = p;
    const uint8_t b = at(p++);
    if (b == viewer::kRun && runs) {
      const uint8_t n = at(p++);
      const uint8_t c = at(p++);
      visit(Code{CodeKind::kRun, here, c, static_cast<uint16_t>(n ? n : 256), 0});
      continue;
    }
    if (b != viewer::kTilde) {
      if (character(here)) break;
      continue;
    }
    const uint8_t b1 = at(p);
    if (b1 == '#' && viewer::IsMarkerByte(at(p + 1))) {
      visit(Code{CodeKind::kMarker, here, at(p + 1), 0, 0});
      p += 2;
      continue;
    }
    const int hi = viewer::HexValue(b1);
    viewer::Pos failing = p;
    if (hi >= 0) {
      const int lo = viewer::HexValue(at(p + 1));
      if (lo >= 0) {
        visit(Code{CodeKind::kEscape, here, static_cast<uint8_t>(hi * 16 + lo), 0, 0});
        p += 2;
        continue;
      }
      failing = p + 1;
    }
    visit(Code{CodeKind::kBrokenEscape, here, at(failing), 0, failing});
    p = failing + 1;
    if (at(failing) == viewer::kCR) {
      visit(Code{CodeKind::kLineEnd, failing, viewer::kCR, 0, 0});
      break;
    }
  }
  return p > size ? size : p;
}

}  // namespace mkdoc
