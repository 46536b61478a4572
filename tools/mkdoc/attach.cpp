/*
 * Finds, removes and appends the document that a viewer program carries at its end. LocateDocument
 * and StripDocument return views into the caller's bytes, so that buffer must outlive the result.
 * AttachDocument builds a new buffer and strips an old document first, which keeps the trailer the
 * last thing in the file.
 */
#include "tools/mkdoc/attach.h"

#include "tools/mkexe/mz.h"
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
  // A DOS program: its document lies behind the program's segment. A
  // document never begins with "MZ" (its first byte is below 16).
  if (file.size() >= 2 && file[0] == 'M' && file[1] == 'Z') {
    try {
      const mkexe::MzHeader h = mkexe::ReadHeader(file);
      const mkexe::Program program = mkexe::ReadExe(file);
      // Both counts are in paragraphs of 16 bytes: a header of 2 and a document at paragraph 0x100
      // give 32 + 4096 = 4128.
      const size_t at =
          h.header_paragraphs * size_t{16} + mkexe::DocumentParagraph(program) * size_t{16};
      // An offset at or past the end means nothing lies behind the program, and the whole file is
      // returned instead.
      if (at < file.size()) return {file.subspan(at), true, at};
    } catch (const mkexe::Error&) {
      // Not one of ours: the file is taken as it is.
    }
  }
  return {file, false, 0};
}

std::span<const uint8_t> StripDocument(std::span<const uint8_t> image) {
  const viewer::Attachment a = viewer::ReadAttachment(image);
  switch (a.kind) {
    case viewer::Attachment::Kind::kWhole:
      // a.document points into image, so the pointer difference is the viewer's length.
      return image.first(static_cast<size_t>(a.document.data() - image.data()));
    case viewer::Attachment::Kind::kDamaged:
      throw DamagedAttachment();
    case viewer::Attachment::Kind::kNone:
      break;
  }
  return image;
}

std::vector<uint8_t> AttachDocument(std::span<const uint8_t> viewer_image,
                                    std::span<const uint8_t> document) {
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
