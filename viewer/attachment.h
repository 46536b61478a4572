// A self-displaying program: the viewer executable with the document bytes
// appended and a trailer after them that says where they start.
//
// The trailer, 20 bytes: the magic text "VIEWDOC", the format version as
// one ASCII digit ("2"), the document's length as a 64-bit little-endian
// number, and the CRC-32 of the document's bytes (zlib's, the one of ZIP
// and PNG) as a 32-bit little-endian number. Programs of format version 1
// end with a 16-byte trailer, "VIEWDOC1" and the length, without a check
// value; they are read too.
//
// A trailer whose length does not fit the image, whose check value does
// not match, or whose version is unknown marks a damaged attachment: the
// program carries a document, but not the one it was given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace viewer {

inline constexpr std::array<uint8_t, 7> kTrailerMagic = {'V', 'I', 'E', 'W', 'D', 'O', 'C'};
inline constexpr uint8_t kTrailerVersion = '2';
inline constexpr size_t kTrailerSize = 20;
inline constexpr size_t kTrailerSizeVersion1 = 16;

// The CRC-32 of bytes.
uint32_t DocumentCrc(std::span<const uint8_t> bytes);

// The trailer for this document.
std::array<uint8_t, kTrailerSize> MakeTrailer(std::span<const uint8_t> document);

struct Attachment {
  enum class Kind { kNone, kDamaged, kWhole };
  Kind kind = Kind::kNone;
  std::span<const uint8_t> document;  // the document, when whole
  size_t trailer_size = 0;            // the trailer's bytes at the image's end, when not kNone
};

// What the image's end says: no trailer, a damaged attachment, or the
// whole document.
Attachment ReadAttachment(std::span<const uint8_t> image);

// The document inside an image that ends with a trailer, when it is whole.
std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image);

// The document is long enough for its header and line count and holds
// every line the count promises, each ended by its line end.
bool HoldsItsLines(std::span<const uint8_t> document);

}  // namespace viewer
