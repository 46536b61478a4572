// The document a viewer shows: its fixed header, its line count and its
// encoded text, read in place from bytes the viewer never copies.
//
// Byte layout (numbers little-endian, offsets from the first byte):
//    0  2  end-of-image pointer, byte part
//    2  2  end-of-image pointer, paragraph part
//    4  1  start value of the current attribute
//    5 79  status template (code page 437)
//   84 12  file-name field (8.3 name for write-out)
//   96  1  0, ends the file name
//   97  1  bar attribute (title and status row)
//   98  1  contents attribute
//   99  1  contents selection attribute
//  100 80  title line
//  180  2  line count N
//  182     text: N lines, then 25 padding lines (25 CR bytes)
//
// The codes a line is made of, and their reading: viewer/line_codes.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc/byte_source.h"

namespace viewer {

// A position: an offset into the document's text (0 = the first text byte).
// Positions reach the whole text, beyond 64 KB.
using Pos = uint32_t;

inline constexpr size_t kHeaderSize = 180;
inline constexpr size_t kTextOffset = 182;
inline constexpr size_t kStatusLength = 79;
inline constexpr size_t kFileNameLength = 12;
inline constexpr size_t kTitleLength = 80;
inline constexpr size_t kPaddingLines = 25;

inline constexpr uint8_t kRun = 0xFF;
inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kTilde = 0x7E;

// Header offsets.
inline constexpr size_t kOffEoiBytes = 0;
inline constexpr size_t kOffEoiParagraphs = 2;
inline constexpr size_t kOffStartAttr = 4;
inline constexpr size_t kOffStatus = 5;
inline constexpr size_t kOffFileName = 84;
inline constexpr size_t kOffNameEnd = 96;
inline constexpr size_t kOffBarAttr = 97;
inline constexpr size_t kOffContentsAttr = 98;
inline constexpr size_t kOffSelectionAttr = 99;
inline constexpr size_t kOffTitle = 100;
inline constexpr size_t kOffLineCount = 180;

// The header fields. A document shorter than its header reads as if the
// missing bytes were 0.
struct DocumentHeader {
  uint16_t eoi_bytes = 0;
  uint16_t eoi_paragraphs = 0;
  uint8_t start_attr = 0;
  std::array<uint8_t, kStatusLength> status{};
  std::array<uint8_t, kFileNameLength> file_name{};
  uint8_t name_end = 0;
  uint8_t bar_attr = 0;
  uint8_t contents_attr = 0;
  uint8_t selection_attr = 0;
  std::array<uint8_t, kTitleLength> title{};
  uint16_t line_count = 0;
};

// A document's bytes come from a pc::ByteSource: the program's own image
// read through a window, a file, or bytes in memory. The document keeps the
// stretch it read last and asks the source again only for a byte outside
// it; readers walk forward from known positions, so a walk over the whole
// text reads each stretch once. Nothing of the text is copied or kept
// beyond that one stretch.
class Document {
 public:
  Document() = default;
  // A document in memory: its bytes stay with the caller.
  explicit Document(std::span<const uint8_t> bytes);
  // A document read from a source, which outlives the document. The first
  // stretch, which holds the header and the first lines, is read here.
  explicit Document(pc::ByteSource& source);
  Document(const Document&) = delete;
  // A document in memory that has grown, or moved: the same bytes as
  // before and lines added at the end of its text (the count in the header
  // with them). Positions read before stay valid.
  void Grow(std::span<const uint8_t> bytes);
  Document& operator=(const Document&) = delete;

  const DocumentHeader& Header() const { return header_; }
  uint16_t LineCount() const { return header_.line_count; }
  uint32_t Size() const { return size_; }
  Pos TextSize() const { return text_size_; }

  // A document in memory: all its bytes and its text. Empty for a document
  // read from a source of its own.
  std::span<const uint8_t> Bytes() const { return memory_; }
  std::span<const uint8_t> Text() const {
    return memory_.size() > kTextOffset ? memory_.subspan(kTextOffset) : std::span<const uint8_t>();
  }

  // The text byte at p. Past the end of the text every reader finds a CR,
  // so no reader ever leaves the document's bytes, whatever they hold.
  uint8_t At(Pos p) const {
    if (p >= text_size_) return kCR;
    const uint32_t i = p + static_cast<uint32_t>(kTextOffset) - window_begin_;
    return i < window_.size() ? window_[i] : Load(p);
  }

  // The text from p to the end of the stretch that holds it (read when it
  // is not the one at hand): at least one byte while p is inside the text,
  // nothing from its end on. Valid until the next read of the document.
  std::span<const uint8_t> View(Pos p) const;

  // The first position from `from` up to `to` (both clipped to the text)
  // that holds byte b, else that end.
  Pos Find(uint8_t b, Pos from, Pos to) const;

 private:
  uint8_t Load(Pos p) const;
  void Read(uint32_t at) const;  // the stretch that holds document byte `at`
  void ReadHeader();

  pc::MemoryBytes own_{{}};  // the source of a document in memory
  pc::ByteSource* source_ = nullptr;
  std::span<const uint8_t> memory_;
  uint32_t size_ = 0;
  Pos text_size_ = 0;
  DocumentHeader header_;
  // The stretch at hand: document bytes from window_begin_ on.
  mutable uint32_t window_begin_ = 0;
  mutable std::span<const uint8_t> window_;
};

}  // namespace viewer
