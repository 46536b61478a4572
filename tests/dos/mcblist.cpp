// MCBLIST: DOS's memory report as its memory control blocks hold it, one
// line a block: its segment, the PSP segment of its owner (0000 free), its
// size in paragraphs and in bytes, and the owner's name (DOS 4 and later
// keep it in the block of a program). For the figures of the DOS build.
#include <cstdint>

#include "platform/dos/dos_call.h"

namespace {

void Put(const char* s) {
  uint16_t n = 0;
  while (s[n] != '\0') ++n;
  dos::WriteHandle(1, s, n);
}

void Hex(uint16_t v) {
  char s[5] = {};
  for (int i = 3; i >= 0; --i, v >>= 4) s[i] = "0123456789ABCDEF"[v & 0xF];
  Put(s);
}

void Decimal(uint32_t v, int width) {
  char s[12] = {};
  int i = 10;
  do {
    s[i--] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (i >= 0 && 10 - i < width) s[i--] = ' ';
  Put(s + i + 1);
}

}  // namespace

int main() {
  uint16_t es, bx = 0;
  uint16_t ax = 0x5200;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
               : "+a"(ax), "+b"(bx), "=r"(es)
               :
               : "memory");
  uint16_t mcb = dos::PeekWord(es, static_cast<uint16_t>(bx - 2));
  Put("MCB   owner  paragraphs     bytes  name\r\n");
  for (int guard = 0; guard < 1000; ++guard) {
    const uint8_t type = dos::PeekByte(mcb, 0);
    if (type != 'M' && type != 'Z') {
      Put("(the chain is broken)\r\n");
      return 1;
    }
    const uint16_t owner = dos::PeekWord(mcb, 1);
    const uint16_t size = dos::PeekWord(mcb, 3);
    Hex(mcb);
    Put("  ");
    Hex(owner);
    Decimal(size, 12);
    Decimal(static_cast<uint32_t>(size) * 16, 10);
    Put("  ");
    char name[9] = {};
    for (uint16_t i = 0; i < 8; ++i) {
      const char ch = static_cast<char>(dos::PeekByte(mcb, static_cast<uint16_t>(8 + i)));
      name[i] = ch >= 0x20 && ch < 0x7F ? ch : '\0';
      if (name[i] == '\0') break;
    }
    Put(owner == 0 ? "(free)" : name);
    Put("\r\n");
    if (type == 'Z') return 0;
    mcb = static_cast<uint16_t>(mcb + size + 1);
  }
  return 1;
}
