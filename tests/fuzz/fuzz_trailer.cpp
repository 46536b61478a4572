// The attachment trailer reader on arbitrary images: a whole document lies
// inside the image, right before its trailer, and matches its check value;
// a document attached by MakeTrailer reads back whole; the check the viewer
// runs through its index pass says what the whole-image reading says.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/support/windowed_bytes.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/line_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  const viewer::Attachment a = viewer::ReadAttachment(image);
  if (a.kind == viewer::Attachment::Kind::kWhole) {
    const auto& doc = a.document;
    if (doc.data() < image.data() ||
        doc.data() + doc.size() + a.trailer_size != image.data() + image.size()) {
      abort();
    }
    if (a.trailer_size == viewer::kTrailerSize) {
      const auto trailer = viewer::MakeTrailer(doc);
      if (!std::equal(trailer.begin(), trailer.end(), image.end() - viewer::kTrailerSize)) abort();
    }
  }
  if (a.kind != viewer::Attachment::Kind::kWhole && !a.document.empty()) abort();
  const bool holds = viewer::HoldsItsLines(image);

  // The whole image as an attached document, read as the viewer reads it:
  // through a small window, the index pass, then the check. A check value
  // off by one bit, or none, gives what the lines alone give.
  const uint32_t crc = viewer::DocumentCrc(image);
  const uint32_t window = 1 + (size > 0 ? data[0] % 97 : 0);
  for (const std::optional<uint32_t> value :
       {std::optional<uint32_t>(crc), std::optional<uint32_t>(crc ^ 1u),
        std::optional<uint32_t>()}) {
    test::WindowedBytes reads(image, window, window / 3);
    test::WindowedBytes rest(image, window + 3, 0);
    viewer::CheckedDocument checked(reads, rest, value);
    const viewer::Document doc(checked);
    viewer::LineStore store(doc);
    store.BuildIndexes();
    if (store.HoldsCountedLines() != holds) abort();
    const bool whole = holds && (!value || *value == crc);
    if (checked.Whole(store.HoldsCountedLines()) != whole || checked.Damaged() == whole) abort();
  }

  // The image as a document of its own, attached to a viewer of 3 bytes.
  std::vector<uint8_t> program = {'E', 'L', 'F'};
  program.insert(program.end(), image.begin(), image.end());
  const auto trailer = viewer::MakeTrailer(image);
  program.insert(program.end(), trailer.begin(), trailer.end());
  const auto back = viewer::FindAttachedDocument(program);
  if (!back || back->size() != image.size() ||
      !std::equal(back->begin(), back->end(), image.begin()))
    abort();
  return 0;
}
