// The document's plain text as a terminal or a pipe on this system takes
// it: UTF-8 glyphs and LF line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/cp437.h"
#include "viewer/plain_text.h"

namespace viewer {

// The document's plain text in `mode`, every byte as its code page 437
// glyph in UTF-8 (the screen's table), a TAB as TAB, and an LF for the CR
// that ends each line; a CR inside a line (a run's) shows as its glyph.
// Hands the text on in pieces of about 64 KB to write(std::string_view),
// which gives false to stop. Gives true when every line went out.
template <class Write>
bool DecodeDocumentUtf8(const Document& doc, uint8_t mode, Write&& write) {
  constexpr size_t kPiece = 1 << 16;
  std::string out;
  // A CR is held back until the next byte: the one that ends the line
  // becomes the LF, one from a run shows as its glyph.
  bool held_cr = false;
  const bool whole = DecodeDocument(
      doc, mode,
      [&](uint8_t b) {
        if (held_cr) out += pc::Cp437ToUtf8(kCR);
        held_cr = b == kCR;
        if (held_cr) return;
        if (b == kTab) {
          out += '\t';
        } else {
          out += pc::Cp437ToUtf8(b);
        }
      },
      [&] {
        held_cr = false;
        out += '\n';
        if (out.size() < kPiece) return true;
        const bool written = write(std::string_view(out));
        out.clear();
        return written;
      });
  return whole && (out.empty() || write(std::string_view(out)));
}

}  // namespace viewer
