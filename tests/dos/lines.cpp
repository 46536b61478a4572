// LINES ROWS: the text mode of 80 x ROWS, for the viewer's runs on the
// screens the BIOS offers: 25 (mode 3 with the VGA's 400 scan lines and
// 8 x 16 font), 43 (the EGA's: 350 scan lines and the 8 x 8 font) or 50
// (the VGA's: 400 scan lines and the 8 x 8 font), through INT 10h 1201h or
// 1202h (scan lines, for the next mode set), 0003h and 1112h. The BIOS data
// area then says ROWS - 1 at 0040:0084. Any other argument: exit code 2.
#include <cstdint>

#include "platform/dos/dos_call.h"

namespace {

void Int10(uint16_t ax, uint16_t bx) {
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory", "ecx", "edx");
}

}  // namespace

int main() {
  char tail[4] = {};
  const uint16_t psp = dos::PspSegment();
  const uint8_t length = dos::PeekByte(psp, 0x80);
  uint8_t n = 0;
  for (uint8_t i = 0; i < length && n < sizeof tail - 1; ++i) {
    const char ch = static_cast<char>(dos::PeekByte(psp, static_cast<uint16_t>(0x81 + i)));
    if (ch != ' ') tail[n++] = ch;
  }
  const bool rows25 = tail[0] == '2' && tail[1] == '5' && tail[2] == '\0';
  const bool rows43 = tail[0] == '4' && tail[1] == '3' && tail[2] == '\0';
  const bool rows50 = tail[0] == '5' && tail[1] == '0' && tail[2] == '\0';
  if (!rows25 && !rows43 && !rows50) return 2;
  Int10(rows43 ? 0x1201 : 0x1202, 0x0030);
  Int10(0x0003, 0);
  if (!rows25) Int10(0x1112, 0);
  return 0;
}
