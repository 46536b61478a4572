#include "viewer/render.h"

namespace viewer {

Pos RenderLine(const Document& doc, Pos start, uint16_t line, RenderState& state,
               ScreenControl& screen, LineBuffer& buffer) {
  pc::Cell* cells = buffer.cells;
  unsigned used = 0;  // cells stored; the capacity is 256 - used

  auto store = [&](uint8_t ch) {
    if (used < LineBuffer::kCells) cells[used++] = pc::Cell{ch, state.attr};
  };
  auto put = [&](uint8_t ch) {
    if (ch == kTab) {
      // Blanks up to the next multiple of 8 cells, at least one; nothing
      // once the row is full.
      do store(0x20);
      while (used % 8 != 0 && used < LineBuffer::kCells);
      return;
    }
    store(ch);
  };
  auto finish = [&] {
    while (used < LineBuffer::kCells) cells[used++] = pc::Cell{0x20, state.attr};
  };

  if (line >= doc.LineCount()) {
    finish();
    return start;
  }

  Pos p = start;
  for (;;) {
    uint8_t b = doc.At(p++);
    if (b == kRun) {
      uint8_t cnt = doc.At(p++);
      uint8_t c = doc.At(p++);
      for (int i = 0, k = cnt ? cnt : 256; i < k; ++i) put(c);
      continue;
    }
    if (b == kCR) break;
    if (b != kTilde) {
      put(b);
      continue;
    }
    // An escape or a marker.
    uint8_t b1 = doc.At(p);
    if (b1 == '#' && IsMarkerByte(doc.At(p + 1))) {
      p += 2;
      continue;
    }
    uint8_t failing;
    int hi = HexValue(b1);
    if (hi >= 0) {
      uint8_t b2 = doc.At(p + 1);
      int lo = HexValue(b2);
      p += 2;
      if (lo >= 0) {
        if (state.contents_mode) continue;
        uint8_t v = static_cast<uint8_t>(hi * 16 + lo);
        switch (v) {
          case 0x00: screen.SetBlink(false); break;
          case 0x11: screen.SetBlink(true); break;
          case 0x22: screen.SetBorder(state.attr); break;
          default: state.attr = v; break;
        }
        continue;
      }
      failing = b2;
    } else {
      failing = b1;
      p += 1;
    }
    store(kTilde);
    if (failing == kCR) break;
    put(failing);
  }
  finish();
  if (p > doc.TextSize()) p = doc.TextSize();
  return p;
}

}  // namespace viewer
