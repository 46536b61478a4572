// Self-displaying programs: the viewer executable, the document bytes, and
// the trailer of viewer/attachment.h that says where they start.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace mkdoc {

// Thrown where a file ends with a trailer whose document is damaged (its
// length does not fit, its check value does not match).
struct DamagedAttachment {};

// A file given where a document is read: a program's attached document, or
// the whole file when it does not end with a trailer. Throws
// DamagedAttachment.
struct DocumentSource {
  std::span<const uint8_t> bytes;
  bool attached = false;
  size_t offset = 0;  // where the document starts in the file
};
DocumentSource LocateDocument(std::span<const uint8_t> file);

// The viewer alone: the image without its attached document and trailer,
// or the whole image when it carries none. Throws DamagedAttachment.
std::span<const uint8_t> StripDocument(std::span<const uint8_t> image);

// viewer + document + trailer. A document already attached to the viewer
// image is replaced.
std::vector<uint8_t> AttachDocument(std::span<const uint8_t> viewer_image,
                                    std::span<const uint8_t> document);

}  // namespace mkdoc
