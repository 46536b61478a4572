// The display line renderer: one stored line to a full row of 256 Cells.
#pragma once

#include <cstdint>

#include "viewer/document.h"
#include "viewer/line_buffer.h"

namespace viewer {

// The two display settings that attribute escapes reach: the meaning of
// attribute bit 7 and the border colour.
class ScreenControl {
 public:
  virtual ~ScreenControl() = default;
  virtual void SetBlink(bool on) = 0;          // escape ~11 (on) and ~00 (off)
  virtual void SetBorder(uint8_t colour) = 0;  // escape ~22
};

// What the renderer reads and changes of the viewer's state.
struct RenderState {
  uint8_t attr = 0x07;         // the current attribute, carried from line to line
  bool contents_mode = false;  // while set, escapes have no effect
};

// Renders line `line` starting at `start` into all 256 cells of the buffer
// and gives the position of the next line. A line number at or past the line
// count gives 256 blanks in the current attribute and reads nothing.
Pos RenderLine(const Document& doc, Pos start, uint16_t line, RenderState& state,
               ScreenControl& screen, LineBuffer& buffer);

}  // namespace viewer
