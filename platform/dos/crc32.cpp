/*
 * Folds each byte into the running CRC in two table steps, low nibble first, using a table built
 * at compile time.
 */
#include "platform/dos/crc32.h"

#include <array>

namespace dos {
namespace {

// The CRC of each four-bit value, shifted through the polynomial.
constexpr std::array<uint32_t, 16> kNibble = [] {
  std::array<uint32_t, 16> t{};
  for (uint32_t n = 0; n < 16; ++n) {
    uint32_t c = n;
    // For n = 8, three shifts leave 1 and the fourth yields the polynomial.
    for (int i = 0; i < 4; ++i) c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[n] = c;
  }
  return t;
}();
static_assert(kNibble[1] == 0x1DB71064 && kNibble[8] == 0xEDB88320);

}  // namespace

uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes) {
  // Undoes the previous call's closing inversion, so pieces chain; 0 becomes the all-ones start.
  crc = ~crc;
  for (const uint8_t b : bytes) {
    crc ^= b;
    crc = (crc >> 4) ^ kNibble[crc & 0xF];
    crc = (crc >> 4) ^ kNibble[crc & 0xF];
  }
  return ~crc;
}

}  // namespace dos
