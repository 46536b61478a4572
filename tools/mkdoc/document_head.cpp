// A document's header and end, apart from the source reader and the line
// encoder: the viewer program builds shown text with these alone.
#include <algorithm>

#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/source.h"

namespace mkdoc {
namespace {

// The end-of-image words hold a length of at most 0xFFFF paragraphs and 15
// bytes. A longer document (the viewer on this system reads its document
// wherever it lies and never uses the words) gets the largest value they
// hold, which `mkdoc info` reports as not the document's length.
constexpr size_t kMaxImageBytes = 0xFFFFu * 16 + 15;

void PutWord(std::vector<uint8_t>& d, size_t off, uint16_t v) {
  d[off] = static_cast<uint8_t>(v & 0xFF);
  d[off + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

DocumentSettings DocumentSettings::Defaults() {
  DocumentSettings s;
  s.title.fill(' ');
  std::copy_n(kDefaultStatus, s.status.size(), s.status.begin());
  s.file_name.fill(0);
  std::copy_n(kDefaultFileName, sizeof kDefaultFileName - 1, s.file_name.begin());
  return s;
}

std::vector<uint8_t> DocumentHead(const DocumentSettings& s, uint16_t line_count) {
  std::vector<uint8_t> doc(viewer::kTextOffset, 0);
  doc[viewer::kOffStartAttr] = s.start_attr;
  std::copy(s.status.begin(), s.status.end(), doc.begin() + viewer::kOffStatus);
  std::copy(s.file_name.begin(), s.file_name.end(), doc.begin() + viewer::kOffFileName);
  doc[viewer::kOffNameEnd] = 0;
  doc[viewer::kOffBarAttr] = s.bar_attr;
  doc[viewer::kOffContentsAttr] = s.contents_attr;
  doc[viewer::kOffSelectionAttr] = s.selection_attr;
  std::copy(s.title.begin(), s.title.end(), doc.begin() + viewer::kOffTitle);
  PutWord(doc, viewer::kOffLineCount, line_count);
  return doc;
}

void EndDocument(std::vector<uint8_t>& doc) {
  doc.insert(doc.end(), viewer::kPaddingLines, viewer::kCR);
  const size_t image = std::min(doc.size(), kMaxImageBytes);
  PutWord(doc, viewer::kOffEoiBytes, static_cast<uint16_t>(image % 16));
  PutWord(doc, viewer::kOffEoiParagraphs, static_cast<uint16_t>(image / 16));
}

}  // namespace mkdoc
