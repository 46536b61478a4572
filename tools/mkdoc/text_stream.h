// A text shown while it is read (a pipe, a file): its bytes in the order
// they come, and the document they make, growing by each line they
// complete, a line at a time through ShownTextLines. The document is the
// one EncodeShownText makes of the same text (text_document.h), as far as
// its lines have come.
//
// Reading stops at the document's limits: 65,535 lines, or 256 MB of
// document; the rest of the text is not wanted (Full). A line's bytes
// beyond the first MB are dropped (a shown line holds 65,000 characters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/mkdoc/text_document.h"

namespace mkdoc {

class TextStream {
 public:
  static constexpr uint32_t kMaxLines = 65535;
  static constexpr size_t kMaxDocumentBytes = size_t{256} << 20;
  static constexpr size_t kMaxPendingLine = size_t{1} << 20;

  // An empty text so far: a document of no lines, with the defaults.
  explicit TextStream(const TextDefaults& defaults);

  // The next bytes of the text; gives the number of lines they complete.
  // Nothing is taken once the document is full.
  uint32_t Add(std::span<const uint8_t> bytes);
  // The text has ended: a last line without a line end is added.
  uint32_t Finish();

  // The document so far: valid until the next Add or Finish.
  std::span<const uint8_t> Bytes() const { return document_; }
  uint32_t Lines() const { return lines_; }
  // The limit is reached: what follows is not read.
  bool Full() const { return full_; }
  // Bytes were given that the full document did not take.
  bool Refused() const { return refused_; }
  uint32_t Unknown() const { return lines_text_.Unknown(); }
  uint32_t LinesCut() const { return lines_text_.LinesCut(); }

 private:
  uint32_t AddLines(std::span<const uint8_t> text);

  ShownTextLines lines_text_;
  std::vector<uint8_t> document_;
  std::vector<uint8_t> pending_;  // the line begun, without its line end
  bool dropping_ = false;         // pending_ is full: its line's bytes are dropped
  bool full_ = false;
  bool refused_ = false;
  uint32_t lines_ = 0;
};

}  // namespace mkdoc
