#include "tools/mkdoc/attach.h"

#include "viewer/attachment.h"

namespace mkdoc {

DocumentSource LocateDocument(std::span<const uint8_t> file) {
  if (const auto doc = viewer::FindAttachedDocument(file)) {
    return {*doc, true, static_cast<size_t>(doc->data() - file.data())};
  }
  return {file, false, 0};
}

std::span<const uint8_t> StripDocument(std::span<const uint8_t> image) {
  if (const auto doc = viewer::FindAttachedDocument(image)) {
    return image.first(static_cast<size_t>(doc->data() - image.data()));
  }
  return image;
}

std::vector<uint8_t> AttachDocument(std::span<const uint8_t> viewer_image, std::span<const uint8_t> document) {
  const std::span<const uint8_t> viewer = StripDocument(viewer_image);
  const auto trailer = viewer::MakeTrailer(document.size());
  std::vector<uint8_t> out;
  out.reserve(viewer.size() + document.size() + trailer.size());
  out.insert(out.end(), viewer.begin(), viewer.end());
  out.insert(out.end(), document.begin(), document.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

}  // namespace mkdoc
