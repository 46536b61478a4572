// The attachment trailer reader on arbitrary images: a whole document lies
// inside the image, right before its trailer, and matches its check value;
// a document attached by MakeTrailer reads back whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "viewer/attachment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  const viewer::Attachment a = viewer::ReadAttachment(image);
  if (a.kind == viewer::Attachment::Kind::kWhole) {
    const auto& doc = a.document;
    if (doc.data() < image.data() || doc.data() + doc.size() + a.trailer_size != image.data() + image.size()) {
      abort();
    }
    if (a.trailer_size == viewer::kTrailerSize) {
      const auto trailer = viewer::MakeTrailer(doc);
      if (!std::equal(trailer.begin(), trailer.end(), image.end() - viewer::kTrailerSize)) abort();
    }
  }
  if (a.kind != viewer::Attachment::Kind::kWhole && !a.document.empty()) abort();
  (void)viewer::HoldsItsLines(image);

  // The image as a document of its own, attached to a viewer of 3 bytes.
  std::vector<uint8_t> program = {'E', 'L', 'F'};
  program.insert(program.end(), image.begin(), image.end());
  const auto trailer = viewer::MakeTrailer(image);
  program.insert(program.end(), trailer.begin(), trailer.end());
  const auto back = viewer::FindAttachedDocument(program);
  if (!back || back->size() != image.size() || !std::equal(back->begin(), back->end(), image.begin())) abort();
  return 0;
}
