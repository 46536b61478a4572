// LINES50: the VGA's text mode of 80 x 50 (mode 3 with the 8 x 8 font,
// INT 10h 0003h and 1112h), for the viewer's run on a 50-row screen. The
// BIOS data area then says 49 at 0040:0084.
#include <cstdint>

int main() {
  uint16_t ax = 0x0003;
  asm volatile("int $0x10" : "+a"(ax) : : "memory", "ebx", "ecx", "edx");
  ax = 0x1112;
  uint16_t bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory", "ecx", "edx");
  return 0;
}
