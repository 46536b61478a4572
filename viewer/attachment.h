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

#include "platform/pc/byte_source.h"
#include "viewer/viewer.h"

namespace viewer {

inline constexpr std::array<uint8_t, 7> kTrailerMagic = {'V', 'I', 'E', 'W', 'D', 'O', 'C'};
inline constexpr uint8_t kTrailerVersion = '2';
inline constexpr size_t kTrailerSize = 20;
inline constexpr size_t kTrailerSizeVersion1 = 16;

// One step of a CRC-32 (zlib's): the value of the bytes before and these,
// from the value of the bytes before (0 for none).
using CrcUpdate = uint32_t (*)(uint32_t crc, std::span<const uint8_t> bytes);
// zlib's, in attachment.cpp (the builds that link zlib).
uint32_t ZlibCrcUpdate(uint32_t crc, std::span<const uint8_t> bytes);

// The CRC-32 of bytes, and of all the bytes of a source, read stretch by
// stretch.
uint32_t DocumentCrc(std::span<const uint8_t> bytes);
uint32_t DocumentCrc(pc::ByteSource& source);

// The trailer for this document.
std::array<uint8_t, kTrailerSize> MakeTrailer(std::span<const uint8_t> document);

struct Attachment {
  enum class Kind { kNone, kDamaged, kWhole };
  Kind kind = Kind::kNone;
  std::span<const uint8_t> document;  // the document, when whole
  size_t trailer_size = 0;            // the trailer's bytes at the image's end, when not kNone
};

// What the trailer at an image's end says: no trailer, a damaged one, or
// where the document lies and (from version 2 on) its check value, which
// the document's bytes are still to be compared with.
struct Trailer {
  enum class Kind { kNone, kDamaged, kPlaced };
  Kind kind = Kind::kNone;
  uint64_t offset = 0;  // of the document in the image
  uint64_t length = 0;
  size_t trailer_size = 0;  // when not kNone
  std::optional<uint32_t> crc;
};

// The trailer of an image of image_size bytes whose last bytes are `tail`
// (kTrailerSize of them, or all of a shorter image).
Trailer ReadTrailer(std::span<const uint8_t> tail, uint64_t image_size);

// What the image's end says: no trailer, a damaged attachment, or the
// whole document.
Attachment ReadAttachment(std::span<const uint8_t> image);

// The document inside an image that ends with a trailer, when it is whole.
std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image);

// An attached document as the viewer reads it, checked on the way: a byte
// source over `reads` that folds the bytes of each stretch into the CRC-32
// once the viewer's reads pass on from it (the first screen's stretch at
// the index pass's first read), so the check costs the first screen
// nothing and reads no byte of its own where the viewer's reads ran
// forward over it. Whole, after the index pass (or any walk over every
// line), folds in what the walk left, read through `rest`, a source of its
// own over the same bytes, so that the stretch the viewer holds stays as
// it is, and compares the check value. Without a check value (a trailer of
// the first format) only the lines count. `update` counts the CRC-32: zlib's
// unless a build without zlib gives its own.
class CheckedDocument final : public pc::ByteSource, public DocumentCheck {
 public:
  CheckedDocument(pc::ByteSource& reads, pc::ByteSource& rest, std::optional<uint32_t> crc,
                  CrcUpdate update = &ZlibCrcUpdate);

  uint32_t Size() const override { return reads_.Size(); }
  pc::Stretch Fetch(uint32_t at) override;
  bool Whole(bool holds_lines) override;

  // Whole has been asked and said no.
  bool Damaged() const { return damaged_; }
  // How many bytes were read through `rest` (what the viewer's walk did
  // not reach).
  uint64_t RestRead() const { return rest_read_; }

 private:
  void Fold(const pc::Stretch& s);

  pc::ByteSource& reads_;
  pc::ByteSource& rest_;
  std::optional<uint32_t> crc_;
  CrcUpdate update_;
  uint32_t running_ = 0;
  uint32_t folded_ = 0;  // the bytes before it are in running_
  pc::Stretch held_;     // the stretch handed out last
  bool decided_ = false;
  bool damaged_ = false;
  uint64_t rest_read_ = 0;
};

// The document is long enough for its header and line count and holds
// every line the count promises, each ended by its line end.
bool HoldsItsLines(std::span<const uint8_t> document);
bool HoldsItsLines(const Document& document);

}  // namespace viewer
