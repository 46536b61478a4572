// The plain-text line decoder: one stored line to plain bytes, for search,
// print and write-out.
#pragma once

#include <cstdint>

#include "viewer/document.h"
#include "viewer/line_buffer.h"

namespace viewer {

// Output modes: 0 raw (runs expanded, every other byte as stored); nonzero
// with bit 7 clear: markers and valid escapes removed, TABs kept; bit 7 set:
// removed as well, and TABs outside runs expanded to the next multiple of 8.
inline constexpr uint8_t kModeRaw = 0x00;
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
  Pos p = start;
  uint32_t n = 0;
  auto store = [&](uint8_t b) {
    emit(b);
    ++n;
  };
  // A byte taken as a character in the stripped modes; true at the line end.
  auto put = [&](uint8_t b) {
    if (b == kTab && (mode & 0x80)) {
      do store(0x20);
      while (n % 8 != 0);
      return false;
    }
    store(b);
    return b == kCR;
  };
  for (;;) {
    uint8_t b = doc.At(p++);
    if (b == kRun) {
      uint8_t cnt = doc.At(p++);
      uint8_t c = doc.At(p++);
      for (int i = 0, k = cnt ? cnt : 256; i < k; ++i) store(c);
      continue;
    }
    if (mode == kModeRaw) {
      store(b);
      if (b == kCR) break;
      continue;
    }
    if (b == kTilde) {
      uint8_t b1 = doc.At(p);
      if (b1 == '#' && IsMarkerByte(doc.At(p + 1))) {
        p += 2;
        continue;
      }
      if (HexValue(b1) >= 0) {
        uint8_t b2 = doc.At(p + 1);
        if (HexValue(b2) >= 0) {
          p += 2;
          continue;
        }
        store(kTilde);
        p += 2;
        if (put(b2)) break;
        continue;
      }
      store(kTilde);
      p += 1;
      if (put(b1)) break;
      continue;
    }
    if (put(b)) break;
  }
  if (p > doc.TextSize()) p = doc.TextSize();
  count = n;
  return p;
}

// Decodes the line at `start` into the LineBuffer. A line of more than 512
// bytes keeps its first 512 there; the count still tells its whole length.
PlainLine DecodePlainLine(const Document& doc, Pos start, uint8_t mode, LineBuffer& buffer);

}  // namespace viewer
