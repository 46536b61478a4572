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

// Told which stretch of the text a walk over the whole document has left
// behind, so that the platform may let go of the memory that held it.
class PageReleaser {
 public:
  virtual ~PageReleaser() = default;
  virtual void Release(std::span<const uint8_t> bytes) = 0;
};

class Document {
 public:
  Document() = default;
  explicit Document(std::span<const uint8_t> bytes);

  const DocumentHeader& Header() const { return header_; }
  uint16_t LineCount() const { return header_.line_count; }
  std::span<const uint8_t> Bytes() const { return bytes_; }
  std::span<const uint8_t> Text() const { return text_; }
  Pos TextSize() const { return static_cast<Pos>(text_.size()); }

  // The text byte at p. Past the end of the text every reader finds a CR,
  // so no reader ever leaves the document's bytes, whatever they hold.
  uint8_t At(Pos p) const { return p < text_.size() ? text_[p] : kCR; }

  void SetPageReleaser(PageReleaser* releaser) { releaser_ = releaser; }
  // The text from `from` to `to` is behind a walk (see PageReleaser).
  void Passed(Pos from, Pos to) const {
    if (releaser_ && from < to && to <= text_.size()) releaser_->Release(text_.subspan(from, to - from));
  }

 private:
  std::span<const uint8_t> bytes_;
  std::span<const uint8_t> text_;
  DocumentHeader header_;
  PageReleaser* releaser_ = nullptr;
};

// Tells the document, every 256 KB, what a walk from the start of the text
// has left behind.
class WalkBehind {
 public:
  explicit WalkBehind(const Document& doc, Pos from = 0) : doc_(doc), released_(from) {}
  void At(Pos p) {
    if (p >= released_ + kChunk) {
      doc_.Passed(released_, p);
      released_ = p;
    }
  }

 private:
  static constexpr Pos kChunk = 256 * 1024;
  const Document& doc_;
  Pos released_;
};

}  // namespace viewer
