#include "viewer/document.h"

#include <algorithm>

namespace viewer {
namespace {

uint8_t ByteAt(std::span<const uint8_t> b, size_t off) { return off < b.size() ? b[off] : 0; }

uint16_t WordAt(std::span<const uint8_t> b, size_t off) {
  return static_cast<uint16_t>(ByteAt(b, off) | (ByteAt(b, off + 1) << 8));
}

template <size_t N>
void CopyField(std::span<const uint8_t> b, size_t off, std::array<uint8_t, N>& out) {
  for (size_t i = 0; i < N; ++i) out[i] = ByteAt(b, off + i);
}

}  // namespace

Document::Document(std::span<const uint8_t> bytes) : bytes_(bytes) {
  if (bytes.size() > kTextOffset) text_ = bytes.subspan(kTextOffset);
  header_.eoi_bytes = WordAt(bytes, kOffEoiBytes);
  header_.eoi_paragraphs = WordAt(bytes, kOffEoiParagraphs);
  header_.start_attr = ByteAt(bytes, kOffStartAttr);
  CopyField(bytes, kOffStatus, header_.status);
  CopyField(bytes, kOffFileName, header_.file_name);
  header_.name_end = ByteAt(bytes, kOffNameEnd);
  header_.bar_attr = ByteAt(bytes, kOffBarAttr);
  header_.contents_attr = ByteAt(bytes, kOffContentsAttr);
  header_.selection_attr = ByteAt(bytes, kOffSelectionAttr);
  CopyField(bytes, kOffTitle, header_.title);
  header_.line_count = WordAt(bytes, kOffLineCount);
}

}  // namespace viewer
