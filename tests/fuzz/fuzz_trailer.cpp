// The attachment trailer reader on arbitrary images.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "viewer/attachment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  auto doc = viewer::FindAttachedDocument(image);
  if (doc) {
    if (doc->data() < image.data() || doc->data() + doc->size() + viewer::kTrailerSize != image.data() + image.size()) {
      abort();
    }
    volatile uint8_t sum = 0;
    for (uint8_t b : *doc) sum = static_cast<uint8_t>(sum + b);
  }
  return 0;
}
