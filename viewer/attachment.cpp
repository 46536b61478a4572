#include "viewer/attachment.h"

#include <algorithm>

namespace viewer {

std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t document_length) {
  std::array<uint8_t, kTrailerSize> t{};
  std::copy(kTrailerMagic.begin(), kTrailerMagic.end(), t.begin());
  for (int i = 0; i < 8; ++i) t[8 + i] = static_cast<uint8_t>(document_length >> (8 * i));
  return t;
}

std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image) {
  if (image.size() < kTrailerSize) return std::nullopt;
  auto trailer = image.subspan(image.size() - kTrailerSize);
  if (!std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), trailer.begin())) return std::nullopt;
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= static_cast<uint64_t>(trailer[8 + i]) << (8 * i);
  if (length > image.size() - kTrailerSize) return std::nullopt;
  return image.subspan(image.size() - kTrailerSize - length, length);
}

}  // namespace viewer
