// The plain-text line decoder: one stored line to plain bytes, for search,
// print and write-out.
#pragma once

#include <cstdint>

#include "viewer/document.h"
#include "viewer/line_buffer.h"
#include "viewer/line_codes.h"

namespace viewer {

// Output modes: 0 raw (runs expanded, every other byte as stored); nonzero
// with bit 7 clear: markers and valid escapes removed, TABs kept; bit 7 set:
// removed as well, and TABs outside runs expanded to the next multiple of 8.
inline constexpr uint8_t kModeRaw = 0x00;
inline constexpr uint8_t kModeExpandTabs = 0x80;  // the bit that expands TABs
inline constexpr uint8_t kModeWriteOut = 0x54;    // the character code of T: stripped, TABs kept
inline constexpr uint8_t kModeSearch = 0xFF;

struct PlainLine {
  uint32_t count = 0;   // bytes the line decodes to, its CR included
  uint32_t stored = 0;  // bytes of it in the LineBuffer: count, at most 512
  Pos next = 0;         // where the next line starts
};

// Decodes the line at `start` and hands each byte, its closing CR last, to
// emit(uint8_t). Gives the position after the line and the byte count.
template <class Emit>
Pos DecodeLine(const Document& doc, Pos start, uint8_t mode, uint32_t& count, Emit&& emit) {
  uint32_t n = 0;
  auto store = [&](uint8_t b) {
    emit(b);
    ++n;
  };
  // A character outside a run: a TAB expands where the mode says so.
  auto put = [&](uint8_t b) {
    if (b == kTab && (mode & kModeExpandTabs)) {
      do store(0x20);
      while (n % 8 != 0);
      return;
    }
    store(b);
  };
  auto visit = [&](const Code& c) {
    switch (c.kind) {
      case CodeKind::kCharacter:
      case CodeKind::kTab:
        put(c.value);
        break;
      case CodeKind::kRun:
        // The repeated byte is stored as it is in every mode.
        for (unsigned i = 0; i < c.count; ++i) store(c.value);
        break;
      case CodeKind::kStrayTilde:
        store(kTilde);
        if (c.value != kCR) put(c.value);
        break;
      case CodeKind::kLineEnd:
        store(kCR);
        break;
      case CodeKind::kContentsMarker:
      case CodeKind::kChapterMarker:
      case CodeKind::kEscape:
        break;
    }
  };
  const Pos next =
      mode == kModeRaw ? ReadLine<Reading::kRaw>(doc, start, visit) : ReadLine(doc, start, visit);
  count = n;
  return next;
}

// The byte that write-out and `mkdoc text` put after each line's CR.
inline constexpr uint8_t kLF = 0x0A;

// The document as plain text, for every reader of it (write-out and print,
// the pipe, `mkdoc text`): each of its N lines decoded in `mode`, its bytes
// handed to byte(uint8_t) with the closing CR last, then end_line() called,
// which gives false to stop the walk. Gives true when every line went out.
template <class Byte, class EndLine>
bool DecodeDocument(const Document& doc, uint8_t mode, Byte&& byte, EndLine&& end_line) {
  Pos p = 0;
  for (uint32_t left = doc.LineCount(); left > 0; --left) {
    uint32_t count = 0;
    p = DecodeLine(doc, p, mode, count, byte);
    if (!end_line()) return false;
  }
  return true;
}

// Decodes the line at `start` into the LineBuffer. A line of more than 512
// bytes keeps its first 512 there; the count still tells its whole length.
PlainLine DecodePlainLine(const Document& doc, Pos start, uint8_t mode, LineBuffer& buffer);

}  // namespace viewer
