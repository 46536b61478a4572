#include "viewer/line_store.h"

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
  for (uint32_t line = 0; line < n; ++line) {
    if (IsContentsMarker(MarkerAt(*doc_, p)) && contents_count_ < kContentsEntries) {
      contents_[contents_count_++] = static_cast<uint16_t>(line);
    }
    if ((line & 0xFF) == 0) index_[line >> 8] = p;
    p = SkipLine(*doc_, p);
  }
}

}  // namespace viewer
