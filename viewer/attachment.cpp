/*
 * Computes the documents' CRC-32 with zlib, writes the trailer, and judges whether an image's
 * attached document is whole. ReadTrailer only finds the place; ReadAttachment then compares the
 * check value, counted over the document's bytes alone as in MakeTrailer. The document it gives is
 * a view into the caller's image and lives no longer than that.
 */
#include "viewer/attachment.h"

#include <zlib.h>

#include <algorithm>

namespace viewer {

uint32_t ZlibCrcUpdate(uint32_t crc, std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(::crc32_z(crc, bytes.data(), bytes.size()));
}

uint32_t DocumentCrc(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

uint32_t DocumentCrc(pc::ByteSource& source) {
  uLong crc = ::crc32_z(0, nullptr, 0);
  for (uint32_t at = 0, size = source.Size(); at < size;) {
    const pc::Stretch s = source.Fetch(at);
    // A stretch that does not cover `at` would keep the loop from advancing; the result is then
    // the CRC of the bytes before it.
    if (at < s.begin || at - s.begin >= s.bytes.size()) break;
    // A stretch may begin before `at`: with `at` 100 and a begin of 96, the first 4 bytes are
    // skipped.
    const auto bytes = s.bytes.subspan(at - s.begin);
    crc = ::crc32_z(crc, bytes.data(), bytes.size());
    at += static_cast<uint32_t>(bytes.size());
  }
  return static_cast<uint32_t>(crc);
}

std::array<uint8_t, kTrailerSize> MakeTrailer(std::span<const uint8_t> document) {
  std::array<uint8_t, kTrailerSize> t{};
  std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), t.begin());
  t[7] = kTrailerVersion;
  const uint64_t length = document.size();
  for (int i = 0; i < 8; ++i) t[8 + i] = static_cast<uint8_t>(length >> (8 * i));
  const uint32_t crc = DocumentCrc(document);
  for (int i = 0; i < 4; ++i) t[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return t;
}

Attachment ReadAttachment(std::span<const uint8_t> image) {
  Attachment a;
  const Trailer t = ReadTrailer(image.last(std::min(image.size(), kTrailerSize)), image.size());
  if (t.kind == Trailer::Kind::kNone) return a;
  a.trailer_size = t.trailer_size;
  // Damaged until proven whole: each early return below leaves this verdict.
  a.kind = Attachment::Kind::kDamaged;
  if (t.kind == Trailer::Kind::kDamaged) return a;
  const auto document = image.subspan(t.offset, t.length);
  if (t.crc && DocumentCrc(document) != *t.crc) return a;
  a.kind = Attachment::Kind::kWhole;
  a.document = document;
  return a;
}

std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image) {
  const Attachment a = ReadAttachment(image);
  if (a.kind != Attachment::Kind::kWhole) return std::nullopt;
  return a.document;
}

}  // namespace viewer
