#include "viewer/line_store.h"

#include <algorithm>
#include <cstring>

#include "viewer/line_codes.h"

namespace viewer {

Pos SkipLine(const Document& doc, Pos p) {
  const Pos size = doc.TextSize();
  while (p < size) {
    const Pos cr = doc.Find(kCR, p, size);
    if (cr >= size) return size;
    // The byte before the text's first byte belongs to the header and is
    // never looked at: a CR there ends the line.
    if (cr == 0 || EndsLine(doc.At(cr - 1), kCR)) return cr + 1;
    p = cr + 1;
  }
  return size;
}

Pos SkipLinesBefore(const Document& doc, Pos p, Pos before, uint32_t most, uint32_t& walked) {
  const Pos end = std::min(before, doc.TextSize());
  // The two bytes before the stretch looked through, as the line-end rules
  // need them for a CR at its start.
  uint8_t prev1 = p > 0 ? doc.At(p - 1) : 0;
  uint8_t prev2 = p > 1 ? doc.At(p - 2) : 0;
  Pos q = p;
  uint32_t lines = 0;
  while (q < end && lines < most) {
    const std::span<const uint8_t> v = doc.View(q);
    if (v.empty()) break;
    const uint8_t* base = v.data();
    const size_t n = std::min<size_t>(v.size(), end - q);
    size_t i = 0;
    while (i < n && lines < most) {
      const void* hit = std::memchr(base + i, kCR, n - i);
      if (hit == nullptr) break;
      const size_t c = static_cast<size_t>(static_cast<const uint8_t*>(hit) - base);
      const uint8_t b1 = c >= 1 ? base[c - 1] : prev1;
      const uint8_t b2 = c >= 2 ? base[c - 2] : c == 1 ? prev1 : prev2;
      i = c + 1;
      if (q + c != 0 && !EndsLine(b1, kCR)) continue;  // a run's count byte
      if (IsRunsRepeatedCr(b2)) {                      // the decoder reads on past it
        walked += lines;
        return p;
      }
      p = q + static_cast<Pos>(c) + 1;
      ++lines;
    }
    prev2 = n >= 2 ? base[n - 2] : prev1;
    prev1 = base[n - 1];
    q += static_cast<Pos>(n);
  }
  walked += lines;
  return p;
}

Pos LineStore::SeekLine(uint16_t line) const {
  if (line == 0) return 0;
  Pos p = index_[line >> 8];
  for (unsigned i = 0, n = line & 0xFF; i < n; ++i) p = SkipLine(*doc_, p);
  return p;
}

void LineStore::BuildIndexes() {
  if (built_) return;
  built_ = true;
  Pos p = 0;
  const uint16_t n = doc_->LineCount();
  const Pos size = doc_->TextSize();
  // A line that starts at the text's end has no line end.
  bool holds = doc_->Size() >= kTextOffset;
  for (uint32_t line = 0; line < n; ++line) {
    if (p >= size) holds = false;
    if (IsContentsMarker(MarkerAt(*doc_, p)) && contents_count_ < kContentsEntries) {
      contents_[contents_count_++] = static_cast<uint16_t>(line);
    }
    if ((line & 0xFF) == 0) index_[line >> 8] = p;
    p = SkipLine(*doc_, p);
  }
  // SkipLine gives the text's end both for a line ended by the text's last
  // byte and for one without a line end.
  if (n > 0 && p >= size && holds) {
    const Pos last = size - 1;
    holds = doc_->At(last) == kCR && (last == 0 || EndsLine(doc_->At(last - 1), kCR));
  }
  holds_lines_ = holds;
  indexed_ = n;
  walked_to_ = p;
}

void LineStore::ExtendIndexes() {
  if (!built_) return;
  const uint32_t n = doc_->LineCount();
  for (; indexed_ < n; ++indexed_) {
    if ((indexed_ & 0xFF) == 0) index_[indexed_ >> 8] = walked_to_;
    walked_to_ = SkipLine(*doc_, walked_to_);
  }
}

}  // namespace viewer
