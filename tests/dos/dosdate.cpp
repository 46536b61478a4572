// DOSDATE [YYYY-MM-DD]: sets DOS's date when given one (INT 21h 2Bh), then
// prints DOS's date as YYYY-MM-DD (INT 21h 2Ah). A date DOS refuses, or a
// malformed one, prints one line and ends with 1.
#include <cstdint>

#include "platform/dos/dos_call.h"

namespace {

void Say(const char* text, uint16_t n) { dos::WriteHandle(1, text, n); }

[[noreturn]] void Refuse() {
  static const char kText[] = "DOSDATE: usage: DOSDATE [YYYY-MM-DD], a date DOS accepts\r\n";
  Say(kText, sizeof kText - 1);
  dos::Exit(1);
}

// Reads `digits` decimal digits at p.
uint16_t Number(const char*& p, int digits) {
  uint16_t v = 0;
  for (int i = 0; i < digits; ++i, ++p) {
    if (*p < '0' || *p > '9') Refuse();
    v = static_cast<uint16_t>(v * 10 + (*p - '0'));
  }
  return v;
}

void Put(char* out, uint16_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  }
}

}  // namespace

int main() {
  char tail[128] = {};
  const uint8_t length = dos::PeekByte(dos::PspSegment(), 0x80);
  for (uint8_t i = 0; i < length && i < 127; ++i) {
    tail[i] = static_cast<char>(dos::PeekByte(dos::PspSegment(), static_cast<uint16_t>(0x81 + i)));
  }
  const char* p = tail;
  while (*p == ' ') ++p;
  if (*p != '\0' && *p != '\r') {
    const uint16_t year = Number(p, 4);
    if (*p++ != '-') Refuse();
    const uint16_t month = Number(p, 2);
    if (*p++ != '-') Refuse();
    const uint16_t day = Number(p, 2);
    while (*p == ' ') ++p;
    if (*p != '\0' && *p != '\r') Refuse();
    dos::Regs r;
    r.ax = 0x2B00;
    r.cx = year;
    r.dx = static_cast<uint16_t>(month << 8 | day);
    dos::Int21(r);
    if ((r.ax & 0xFF) != 0) Refuse();
  }
  dos::Regs r;
  r.ax = 0x2A00;
  dos::Int21(r);
  char line[] = "0000-00-00\r\n";
  Put(line, r.cx, 4);
  Put(line + 5, static_cast<uint16_t>(r.dx >> 8), 2);
  Put(line + 8, static_cast<uint16_t>(r.dx & 0xFF), 2);
  Say(line, sizeof line - 1);
  return 0;
}
