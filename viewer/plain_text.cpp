#include "viewer/plain_text.h"

namespace viewer {

// Flattened: the line reader and the decoder's visitor compile into one loop.
[[gnu::flatten]] PlainLine DecodePlainLine(const Document& doc, Pos start, uint8_t mode,
                                           LineBuffer& buffer) {
  PlainLine out;
  uint8_t* bytes = buffer.bytes();
  uint32_t stored = 0;
  out.next = DecodeLine(doc, start, mode, out.count, [&](uint8_t b) {
    if (stored < LineBuffer::kBytes) bytes[stored++] = b;
  });
  out.stored = stored;
  return out;
}

}  // namespace viewer
