// A self-displaying program: the viewer executable with the document bytes
// appended and a 16-byte trailer after them, the magic text "VIEWDOC1" and
// the document's length as a 64-bit little-endian number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace viewer {

inline constexpr std::array<uint8_t, 8> kTrailerMagic = {'V', 'I', 'E', 'W', 'D', 'O', 'C', '1'};
inline constexpr size_t kTrailerSize = 16;

std::array<uint8_t, kTrailerSize> MakeTrailer(uint64_t document_length);

// The document inside an image that ends with a trailer, or nothing when
// the image has no trailer or the length does not fit the image.
std::optional<std::span<const uint8_t>> FindAttachedDocument(std::span<const uint8_t> image);

}  // namespace viewer
