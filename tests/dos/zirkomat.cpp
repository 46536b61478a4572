// ZIRKOMAT for the DOS tests: the menu program the viewer starts through
// COMMAND.COM. It leaves its mark on the screen (every cell "Z" in yellow
// on red, the cursor at the top left), appends a line to C:\MENU.TXT and
// ends with 0, so that the test sees that it ran and that the viewer drew
// its whole screen again after it.
#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/dos/far.h"
#include "platform/pc/platform.h"

int main() {
  const uint32_t rows = dos::PeekByte(0x40, 0x84) + 1u;
  const uint32_t cols = dos::PeekWord(0x40, 0x4A);
  const uint16_t segment = pc::VideoSegmentFor(dos::PeekWord(0x40, pc::kBdaCrtPort));
  const uint8_t cell[2] = {'Z', 0x4E};
  for (uint32_t i = 0; i < rows * cols; ++i)
    dos::FarWrite(segment, static_cast<uint16_t>(i * 2), cell, 2);
  uint16_t ax = 0x0200, bx = 0, dx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+d"(dx) : : "memory", "ecx");

  static const char name[] = "C:\\MENU.TXT";
  static const char line[] = "ZIRKOMAT\r\n";
  dos::Regs r;
  r.ax = 0x3D01;  // open for writing
  r.dx = dos::Near(name);
  if (dos::Int21(r)) {
    r = dos::Regs{};
    r.ax = 0x3C00;
    r.dx = dos::Near(name);
    if (dos::Int21(r)) return 1;
  }
  const uint16_t handle = r.ax;
  r = dos::Regs{};
  r.ax = 0x4202;  // to the end
  r.bx = handle;
  dos::Int21(r);
  if (dos::WriteHandle(handle, line, sizeof line - 1) != sizeof line - 1) return 1;
  r = dos::Regs{};
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
  return 0;
}
