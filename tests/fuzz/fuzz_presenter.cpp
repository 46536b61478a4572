// The presenter against a real terminal emulator: any sequence of frames
// on any geometry, in UTF-8 or with the ASCII stand-ins, with full
// repaints in between; the bytes the presenter sends, fed to libvterm,
// must give exactly each frame's characters and colours, and the cursor
// where the frame has it.
//
// Input: rows (1 to 50), columns (1 to 140), a flag byte (bit 0 UTF-8),
// then frames: a control byte (bit 0 blink, bit 1 forget first, bits 2 to
// 7 a change count), the cursor's row and column, and per change an
// offset (two bytes), a character and an attribute; an offset beyond the
// screen fills the whole screen with that cell.
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/pc/cell.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminfo.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t left;
  bool Take(uint8_t& b) {
    if (left == 0) return false;
    b = *p++;
    --left;
    return true;
  }
};

[[noreturn]] void Mismatch(const char* what, int row, int col, long want, long got) {
  std::fprintf(stderr, "presenter mismatch: %s at row %d, column %d: want %ld, got %ld\n", what,
               row, col, want, got);
  std::abort();
}

// The indexed colour a PC colour (0 to 15) shows as.
int Shown(int pc) { return terminal::AnsiColour(pc & 7) + ((pc & 8) ? 8 : 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  uint8_t rows_byte, cols_byte, flags;
  if (!in.Take(rows_byte) || !in.Take(cols_byte) || !in.Take(flags)) return 0;
  const int rows = 1 + rows_byte % 50;
  const int cols = 1 + cols_byte % 140;
  const bool utf8 = flags & 1;

  terminal::Terminfo terminfo(terminal::BuiltinXterm());
  terminal::Presenter presenter(terminfo, utf8);
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, utf8 ? 1 : 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  VTermState* state = vterm_obtain_state(vt);
  auto feed = [&](const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); };
  feed(presenter.EnterBytes());

  std::vector<pc::Cell> cells(static_cast<size_t>(rows * cols), pc::Cell{0x20, 0x07});
  uint8_t control;
  while (in.Take(control)) {
    const bool blink = control & 1;
    uint8_t cursor_row = 0, cursor_col = 0;
    in.Take(cursor_row);
    in.Take(cursor_col);
    for (int n = control >> 2; n > 0; --n) {
      uint8_t hi, lo, ch, attr;
      if (!in.Take(hi) || !in.Take(lo) || !in.Take(ch) || !in.Take(attr)) break;
      const size_t at = static_cast<size_t>(hi << 8 | lo);
      if (at < cells.size()) {
        cells[at] = pc::Cell{ch, attr};
      } else {
        for (pc::Cell& c : cells) c = pc::Cell{ch, attr};
      }
    }
    if (control & 2) presenter.Forget();
    pc::Frame frame;
    frame.cells = cells;
    frame.rows = rows;
    frame.cols = cols;
    frame.cursor_row = cursor_row % rows;
    frame.cursor_col = cursor_col % cols;
    frame.blink = blink;
    presenter.Present(frame);
    feed(presenter.TakeOutput());

    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const pc::Cell cell = cells[static_cast<size_t>(r * cols + c)];
        VTermScreenCell got;
        vterm_screen_get_cell(screen, VTermPos{r, c}, &got);
        const uint32_t want_char =
            cell.ch == 0 ? U' '
                         : (utf8 ? pc::Cp437ToUnicode(cell.ch)
                                 : static_cast<unsigned char>(pc::Cp437ToAscii(cell.ch)));
        const uint32_t got_char = got.chars[0] == 0 ? U' ' : got.chars[0];
        if (got_char != want_char) Mismatch("character", r, c, want_char, got_char);
        if (!VTERM_COLOR_IS_INDEXED(&got.fg) || got.fg.indexed.idx != Shown(cell.attr & 0x0F)) {
          Mismatch("foreground", r, c, Shown(cell.attr & 0x0F),
                   VTERM_COLOR_IS_INDEXED(&got.fg) ? got.fg.indexed.idx : -1);
        }
        const int want_bg =
            Shown(((cell.attr >> 4) & 7) | ((!blink && (cell.attr & 0x80)) ? 8 : 0));
        if (!VTERM_COLOR_IS_INDEXED(&got.bg) || got.bg.indexed.idx != want_bg) {
          Mismatch("background", r, c, want_bg,
                   VTERM_COLOR_IS_INDEXED(&got.bg) ? got.bg.indexed.idx : -1);
        }
        const int want_blink = blink && (cell.attr & 0x80) ? 1 : 0;
        if (static_cast<int>(got.attrs.blink) != want_blink)
          Mismatch("blink", r, c, want_blink, got.attrs.blink);
        if (got.attrs.bold || got.attrs.underline || got.attrs.reverse || got.attrs.italic) {
          Mismatch("no bold, underline, reverse or italic", r, c, 0, 1);
        }
      }
    }
    VTermPos cursor;
    vterm_state_get_cursorpos(state, &cursor);
    if (cursor.row != frame.cursor_row || cursor.col != frame.cursor_col) {
      Mismatch("cursor", cursor.row, cursor.col, frame.cursor_row * 1000 + frame.cursor_col,
               cursor.row * 1000 + cursor.col);
    }
  }
  vterm_free(vt);
  return 0;
}
