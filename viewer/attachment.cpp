#include "viewer/attachment.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "viewer/document.h"

namespace viewer {
namespace {

uint64_t ReadLittle(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

bool HasMagic(std::span<const uint8_t> at) {
  return at.size() >= kTrailerMagic.size() && std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), at.begin());
}

}  // namespace

uint32_t DocumentCrc(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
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
  auto placed = [&](size_t trailer_size, uint64_t length) {
    a.trailer_size = trailer_size;
    if (length > image.size() - trailer_size) {
      a.kind = Attachment::Kind::kDamaged;
      return false;
    }
    a.document = image.subspan(image.size() - trailer_size - length, length);
    return true;
  };
  if (image.size() >= kTrailerSize) {
    const auto t = image.subspan(image.size() - kTrailerSize);
    if (HasMagic(t) && t[7] >= '2' && t[7] <= '9') {
      if (t[7] != kTrailerVersion) {
        a.kind = Attachment::Kind::kDamaged;
        a.trailer_size = kTrailerSize;
        return a;
      }
      if (!placed(kTrailerSize, ReadLittle(t.subspan(8, 8)))) return a;
      const bool matches = DocumentCrc(a.document) == ReadLittle(t.subspan(16, 4));
      a.kind = matches ? Attachment::Kind::kWhole : Attachment::Kind::kDamaged;
      if (!matches) a.document = {};
      return a;
    }
  }
  if (image.size() >= kTrailerSizeVersion1) {
    const auto t = image.subspan(image.size() - kTrailerSizeVersion1);
    if (HasMagic(t) && t[7] == '1') {
      if (placed(kTrailerSizeVersion1, ReadLittle(t.subspan(8, 8)))) a.kind = Attachment::Kind::kWhole;
      return a;
    }
  }
  return a;
}

std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image) {
  const Attachment a = ReadAttachment(image);
  if (a.kind != Attachment::Kind::kWhole) return std::nullopt;
  return a.document;
}

bool HoldsItsLines(std::span<const uint8_t> document) {
  if (document.size() < kTextOffset) return false;
  uint32_t left = static_cast<uint32_t>(document[kHeaderSize] | document[kHeaderSize + 1] << 8);
  // A line ends at a CR that does not directly follow a 0xFF.
  const uint8_t* p = document.data() + kTextOffset;
  const uint8_t* const end = document.data() + document.size();
  while (left > 0) {
    const void* cr = std::memchr(p, 0x0D, static_cast<size_t>(end - p));
    if (!cr) return false;
    const uint8_t* at = static_cast<const uint8_t*>(cr);
    if (at == document.data() + kTextOffset || at[-1] != 0xFF) --left;
    p = at + 1;
  }
  return true;
}

}  // namespace viewer
