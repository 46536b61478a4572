#include "viewer/render.h"

#include "viewer/line_codes.h"

namespace viewer {

// Flattened: the line reader and this visitor of its codes compile into one
// loop over the line's bytes.
[[gnu::flatten]] Pos RenderLine(const Document& doc, Pos start, uint16_t line, RenderState& state,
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

  const Pos next = ReadLine(doc, start, [&](const Code& c) {
    switch (c.kind) {
      case CodeKind::kCharacter:
        store(c.value);
        break;
      case CodeKind::kTab:
        put(kTab);
        break;
      case CodeKind::kRun:
        // The repeated byte is always a character; a TAB in a run expands.
        for (unsigned i = 0; i < c.count; ++i) put(c.value);
        break;
      case CodeKind::kEscape:
        if (state.contents_mode) break;
        switch (c.value) {
          case 0x00:
            screen.SetBlink(false);
            break;
          case 0x11:
            screen.SetBlink(true);
            break;
          case 0x22:
            screen.SetBorder(state.attr);
            break;
          default:
            state.attr = c.value;
            break;
        }
        break;
      case CodeKind::kStrayTilde:
        store(kTilde);
        if (c.value != kCR) put(c.value);
        break;
      case CodeKind::kContentsMarker:
      case CodeKind::kChapterMarker:
      case CodeKind::kLineEnd:
        break;
    }
  });
  finish();
  return next;
}

}  // namespace viewer
