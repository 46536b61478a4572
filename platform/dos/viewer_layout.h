// The memory layout of a self-displaying DOS program, shared by the
// program and the tool that makes it (mkdoc attach --dos):
//
//   PSP (256 bytes) | code, data, bss, stack | document | work memory
//
// The load module is the program's segment as linked (its bss and stack as
// zeros) followed by the document from the next paragraph on. The
// document's first two words, the end-of-image pointer, hold the address
// of the byte after the document, counted from the PSP, as a byte part
// (below 16) and a paragraph part. The EXE asks for exactly kWorkBytes
// behind the load module (minimum and maximum allocation alike), so the
// rest of memory stays free for a program the viewer starts. The viewer's
// work areas themselves (line index, contents table, line buffer, search
// buffer) are part of its object in its own segment, the only memory its
// code reaches directly; the work memory stays reserved behind the image.
#pragma once

#include <cstdint>

namespace dos {

inline constexpr uint32_t kPspBytes = 256;
inline constexpr uint32_t kWorkBytes = 2816;
inline constexpr uint32_t kWorkParagraphs = kWorkBytes / 16;
static_assert(kWorkParagraphs * 16 == kWorkBytes);

// The end-of-image pointer of a document that starts `document_offset`
// bytes into the load module and holds `size` bytes.
struct EndOfImage {
  uint16_t bytes;  // 0 to 15
  uint16_t paragraphs;
};
inline constexpr EndOfImage EndOfImageFor(uint32_t document_offset, uint32_t size) {
  const uint32_t end = kPspBytes + document_offset + size;
  return {static_cast<uint16_t>(end & 0xF), static_cast<uint16_t>(end >> 4)};
}

// The paragraphs of the program's memory block, from its PSP on: the
// image up to the end-of-image pointer, rounded up, and the work memory.
inline constexpr uint32_t BlockParagraphs(EndOfImage eoi) {
  return eoi.paragraphs + (eoi.bytes != 0 ? 1u : 0u) + kWorkParagraphs;
}

}  // namespace dos
