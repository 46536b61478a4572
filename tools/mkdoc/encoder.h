// The document encoder: a parsed source to document bytes.
//
// Each line becomes its code page 437 bytes with every run of 4 or more
// equal bytes compressed to 0xFF, count, byte (count 0 = 256; a longer run
// is split into pieces of 256), then a CR; after the lines come 25 empty
// padding lines. The encoded line shows and decodes exactly as the source
// line read literally would, and the document keeps the format's rules:
// - no run of "~" (a run would hide tildes from the escape reading) and no
//   run of TABs (the decoder keeps a TAB from a run as one byte);
// - no run starts at a byte that the literal reading takes into a marker,
//   an attribute escape or a broken escape (the byte after a lone "~", or
//   after "~" and one hex digit): those bytes stay literal, so no run ever
//   follows such a "~";
// - a 0xFF (the no-break space, U+00A0) is always a run, of count 1 when
//   alone, since a literal 0xFF would begin one.
// Where no encoding keeps the rules the encoder refuses the line, naming
// its column: a no-break space that ends a line (0xFF right before the line
// end would make that CR a run count) or that follows a "~" which would
// read it as part of an escape.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/mkdoc/error.h"
#include "tools/mkdoc/source.h"

namespace mkdoc {

// Why one line has no encoding; the column (from 1) is that of its byte.
class LineEncodeError : public Error {
 public:
  LineEncodeError(uint32_t column, const std::string& reason) : Error(reason), column_(column) {}
  uint32_t column() const { return column_; }

 private:
  uint32_t column_;
};

// A line at most this long, its CR included: one line-end search of the
// format covers no more.
inline constexpr size_t kMaxEncodedLine = 65535;

// The codes of one line (code page 437 bytes, no CR in them), without the
// CR that ends it. Throws LineEncodeError.
std::vector<uint8_t> EncodeLine(std::span<const uint8_t> line);

// The start of a document: its header and the line count, its lines to
// follow.
std::vector<uint8_t> DocumentHead(const DocumentSettings& settings, uint16_t line_count);

// Ends a document whose lines follow its head: the padding lines, and the
// end-of-image words as EncodeDocument sets them.
void EndDocument(std::vector<uint8_t>& doc);

// The whole document: header, line count, lines, padding; the end-of-image
// words hold its own length, or the largest length they can hold for a
// document of more than 1,048,575 bytes. Throws SourceErrors naming every
// line without an encoding.
std::vector<uint8_t> EncodeDocument(const Source& source);

// The same, adding a fault to `faults` for every line without an encoding
// (the document then lacks those lines' codes) instead of throwing.
std::vector<uint8_t> EncodeDocument(const Source& source, std::vector<SourceError>& faults);

}  // namespace mkdoc
