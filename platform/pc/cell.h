// One position of the PC text screen, and the keyboard's view of a key.
#pragma once

#include <cstdint>
#include <type_traits>

namespace pc {

// A screen cell as video memory holds it: the character (code page 437),
// then its display attribute (low nibble foreground, high nibble background,
// bit 7 blink or bright background as the blink setting says).
struct Cell {
  uint8_t ch = 0x20;
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);

// A key as the BIOS extended keyboard read (INT 16h, 10h) gives it:
// AH the scan code, AL the character code.
struct Key {
  uint8_t scan = 0;
  uint8_t ch = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace pc
