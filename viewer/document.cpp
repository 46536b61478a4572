/*
 * Serves text bytes out of one cached stretch of the source, fetching another when a byte outside
 * it is wanted. Construction and Grow both end in ReadHeader, which sets the sizes that later
 * reads are checked against. Text positions are shifted by kTextOffset to become document offsets,
 * and a failed fetch leaves the window empty, which readers take as the end of the text.
 */
#include "viewer/document.h"

#include <algorithm>
#include <cstring>

namespace viewer {

Document::Document(std::span<const uint8_t> bytes) : own_(bytes), source_(&own_), memory_(bytes) {
  ReadHeader();
}

// The old window views the former bytes, so it is dropped before the header, with its line count,
// is read again.
void Document::Grow(std::span<const uint8_t> bytes) {
  own_ = pc::MemoryBytes(bytes);
  source_ = &own_;
  memory_ = bytes;
  window_begin_ = 0;
  window_ = {};
  ReadHeader();
}

Document::Document(pc::ByteSource& source) : source_(&source) { ReadHeader(); }

void Document::Read(uint32_t at) const {
  const pc::Stretch s = source_->Fetch(at);
  window_begin_ = s.begin;
  window_ = s.bytes;
  // A stretch must hold the byte asked for and lie inside the document; a
  // source that breaks this gives nothing, and readers find the text's end.
  if (at < s.begin || at - s.begin >= s.bytes.size() || s.bytes.size() > size_ - s.begin) {
    window_begin_ = 0;
    window_ = {};
  }
}

uint8_t Document::Load(Pos p) const {
  const uint32_t at = p + static_cast<uint32_t>(kTextOffset);
  Read(at);
  const uint32_t i = at - window_begin_;
  return i < window_.size() ? window_[i] : kCR;
}

std::span<const uint8_t> Document::View(Pos p) const {
  if (p >= text_size_) return {};
  const uint32_t at = p + static_cast<uint32_t>(kTextOffset);
  // The subtraction is unsigned, so one comparison covers both sides of the window: with
  // window_begin_ 4096, byte 4000 gives 4294967200, far beyond its size.
  uint32_t i = at - window_begin_;
  if (i >= window_.size()) {
    Read(at);
    i = at - window_begin_;
    if (i >= window_.size()) return {};
  }
  return window_.subspan(i);
}

Pos Document::Find(uint8_t b, Pos from, Pos to) const {
  const Pos end = std::min(to, text_size_);
  while (from < end) {
    const std::span<const uint8_t> v = View(from);
    // Inside the text an empty view means the fetch failed; returning here also keeps the loop
    // from spinning at the same position.
    if (v.empty()) return end;
    const size_t n = std::min<size_t>(v.size(), end - from);
    if (const void* hit = std::memchr(v.data(), b, n)) {
      return from + static_cast<Pos>(static_cast<const uint8_t*>(hit) - v.data());
    }
    from += static_cast<Pos>(n);
  }
  return end;
}

void Document::ReadHeader() {
  // Must come before the first Read, which checks each stretch against size_.
  size_ = source_->Size();
  text_size_ = size_ > kTextOffset ? size_ - static_cast<Pos>(kTextOffset) : 0;
  if (size_ > 0) Read(0);
  // A document shorter than its header reads as if the missing bytes were 0.
  auto byte_at = [this](size_t off) -> uint8_t {
    if (off >= size_) return 0;
    const uint32_t at = static_cast<uint32_t>(off);
    if (at - window_begin_ >= window_.size()) Read(at);
    const uint32_t i = at - window_begin_;
    return i < window_.size() ? window_[i] : 0;
  };
  // Low byte first: 0x2C then 0x01 gives 0x012C, or 300.
  auto word_at = [&](size_t off) {
    return static_cast<uint16_t>(byte_at(off) | (byte_at(off + 1) << 8));
  };
  auto field = [&](size_t off, auto& out) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = byte_at(off + i);
  };
  header_.eoi_bytes = word_at(kOffEoiBytes);
  header_.eoi_paragraphs = word_at(kOffEoiParagraphs);
  header_.start_attr = byte_at(kOffStartAttr);
  field(kOffStatus, header_.status);
  field(kOffFileName, header_.file_name);
  header_.name_end = byte_at(kOffNameEnd);
  header_.bar_attr = byte_at(kOffBarAttr);
  header_.contents_attr = byte_at(kOffContentsAttr);
  header_.selection_attr = byte_at(kOffSelectionAttr);
  field(kOffTitle, header_.title);
  header_.line_count = word_at(kOffLineCount);
  // The first text byte is where every reader starts.
  if (text_size_ > 0 && kTextOffset - window_begin_ >= window_.size()) Read(kTextOffset);
}

}  // namespace viewer
