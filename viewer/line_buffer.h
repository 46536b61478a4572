// The LineBuffer: one 512-byte area that holds one line at a time, as 256
// Cells from RenderLine or as plain bytes from DecodePlainLine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/cell.h"

namespace viewer {

struct LineBuffer {
  static constexpr size_t kCells = 256;
  static constexpr size_t kBytes = 512;

  pc::Cell cells[kCells];

  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(cells); }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(cells); }
};
static_assert(sizeof(LineBuffer) == LineBuffer::kBytes);

}  // namespace viewer
