#include "tools/mkdoc/attach.h"

#include "viewer/attachment.h"

namespace mkdoc {

DocumentSource LocateDocument(std::span<const uint8_t> file) {
  const viewer::Attachment a = viewer::ReadAttachment(file);
  switch (a.kind) {
    case viewer::Attachment::Kind::kWhole:
      return {a.document, true, static_cast<size_t>(a.document.data() - file.data())};
    case viewer::Attachment::Kind::kDamaged:
      throw DamagedAttachment();
    case viewer::Attachment::Kind::kNone:
      break;
  }
  return {file, false, 0};
}

std::span<const uint8_t> StripDocument(std::span<const uint8_t> image) {
  const viewer::Attachment a = viewer::ReadAttachment(image);
  switch (a.kind) {
    case viewer::Attachment::Kind::kWhole:
      return image.first(static_cast<size_t>(a.document.data() - image.data()));
    case viewer::Attachment::Kind::kDamaged:
      throw DamagedAttachment();
    case viewer::Attachment::Kind::kNone:
      break;
  }
  return image;
}

std::vector<uint8_t> AttachDocument(std::span<const uint8_t> viewer_image, std::span<const uint8_t> document) {
  const std::span<const uint8_t> viewer = StripDocument(viewer_image);
  const auto trailer = viewer::MakeTrailer(document);
  std::vector<uint8_t> out;
  out.reserve(viewer.size() + document.size() + trailer.size());
  out.insert(out.end(), viewer.begin(), viewer.end());
  out.insert(out.end(), document.begin(), document.end());
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

}  // namespace mkdoc
