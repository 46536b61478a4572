// KEYDRIVE KEYS SCREENS TIMES PROGRAM: runs PROGRAM (a DOS EXE, no command
// tail) with the keys of the file KEYS as its keyboard, and records in the
// file SCREENS the screen and the cursor each time PROGRAM waits for a key
// through the BIOS while DOS is not busy, and once more when it has ended,
// with its exit code, the blink setting and the border colour
// (screen_record.h). TIMES gets one 32-bit time for the start of PROGRAM
// and one for each record: the BIOS tick count times 65536 plus the
// timer's count within the tick (units of 1/1193182 s).
//
// The keys come through INT 16h, whose reads and checks KEYDRIVE answers;
// INT 21h is hooked only to know whether DOS is busy. When the script is
// used up, the reads give Esc and Enter in turn (Esc ends the viewer, Enter
// a line input), and a kScriptUsedUp record says so. A usage error or a failure prints one line and
// ends with 255.
#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/dos/far.h"
#include "platform/pc/platform.h"
#include "tests/dos/screen_record.h"

extern "C" {
void KeyHook16();
void DosHook21();
extern uint16_t old16[2];
extern uint16_t old21[2];
extern volatile uint8_t dos_depth;
uint32_t KeyDriveRead();
uint32_t KeyDrivePeek();
}

namespace {

uint16_t keys[screens::kMaxKeys];
unsigned key_count = 0;
unsigned next_key = 0;
bool used_up = false;
bool used_up_recorded = false;
unsigned fallback = 0;
uint16_t screens_file = 0;
uint16_t times_file = 0;
uint8_t record[screens::kHeaderBytes + 132 * 60 * 2];

[[noreturn]] void Fail(const char* what) {
  static const char prefix[] = "KEYDRIVE: ";
  dos::WriteHandle(1, prefix, sizeof prefix - 1);
  uint16_t n = 0;
  while (what[n] != '\0') ++n;
  dos::WriteHandle(1, what, n);
  dos::WriteHandle(1, "\r\n", 2);
  dos::Exit(255);
}

uint16_t Open(const char* name, bool create) {
  dos::Regs r;
  r.ax = create ? 0x3C00 : 0x3D00;
  r.cx = 0;
  r.dx = dos::Near(name);
  if (dos::Int21(r)) Fail(create ? "cannot create an output file" : "cannot open the key script");
  return r.ax;
}

void Close(uint16_t handle) {
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
}

void GetVector(uint8_t n, uint16_t (&old)[2]) {
  uint16_t ax = static_cast<uint16_t>(0x3500 | n);
  uint16_t bx = 0;
  uint16_t es;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
               : "+a"(ax), "+b"(bx), "=r"(es)
               :
               : "memory");
  old[0] = bx;
  old[1] = es;
}

void SetVector(uint8_t n, uint16_t segment, uint16_t offset) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | n);
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "r"(segment), "d"(offset)
               : "memory");
}

uint32_t Now() {
  uint8_t lo, hi;
  asm volatile(
      "cli\n\tmovb $0, %%al\n\toutb %%al, $0x43\n\tinb $0x40, %%al\n\tmovb %%al, %0\n\tinb $0x40, "
      "%%al\n\tmovb %%al, %1\n\tsti"
      : "=q"(lo), "=q"(hi)
      :
      : "eax");
  const uint32_t ticks =
      dos::PeekWord(0x40, 0x6C) | static_cast<uint32_t>(dos::PeekWord(0x40, 0x6E)) << 16;
  const uint16_t count = static_cast<uint16_t>(lo | hi << 8);
  return ticks * 65536u + static_cast<uint16_t>(0xFFFF - count);
}

// A write to one of KEYDRIVE's files while PROGRAM runs: DOS takes the
// handle from the current PSP, which is KEYDRIVE's for the call.
void Write(uint16_t handle, const void* bytes, uint16_t n) {
  dos::Regs r;
  r.ax = 0x5100;
  dos::Int21(r);
  const uint16_t current = r.bx;
  r = dos::Regs{};
  r.ax = 0x5000;
  r.bx = dos::PspSegment();
  dos::Int21(r);
  if (dos::WriteHandle(handle, bytes, n) != n) Fail("cannot write an output file");
  r = dos::Regs{};
  r.ax = 0x5000;
  r.bx = current;
  dos::Int21(r);
}

void Record(uint8_t kind, uint8_t a, uint8_t b, uint8_t c) {
  const uint32_t time = Now();
  uint32_t rows = dos::PeekByte(0x40, 0x84) + 1u;
  uint32_t cols = dos::PeekWord(0x40, 0x4A);
  if (cols > 132) cols = 132;
  if (rows > 60) rows = 60;
  const uint16_t cursor = dos::PeekWord(0x40, 0x50);
  const uint16_t segment = pc::VideoSegmentFor(dos::PeekWord(0x40, pc::kBdaCrtPort));
  const uint8_t header[screens::kHeaderBytes] = {kind,
                                                 static_cast<uint8_t>(rows),
                                                 static_cast<uint8_t>(cols),
                                                 static_cast<uint8_t>(cursor >> 8),
                                                 static_cast<uint8_t>(cursor),
                                                 a,
                                                 b,
                                                 c};
  for (unsigned i = 0; i < screens::kHeaderBytes; ++i) record[i] = header[i];
  const uint16_t cells = static_cast<uint16_t>(rows * cols * 2);
  dos::FarRead(record + screens::kHeaderBytes, segment, 0, cells);
  Write(screens_file, record, static_cast<uint16_t>(screens::kHeaderBytes + cells));
  Write(times_file, &time, sizeof time);
}

// The command tail's words, each ended by a 0 byte in place.
unsigned Words(char* tail, char* (&words)[4]) {
  unsigned n = 0;
  char* p = tail;
  while (*p != '\0' && n < 4) {
    while (*p == ' ') ++p;
    if (*p == '\0') break;
    words[n++] = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (*p == ' ') *p++ = '\0';
  }
  while (*p == ' ') ++p;
  return *p == '\0' ? n : 5;
}

}  // namespace

uint32_t KeyDriveRead() {
  if (next_key < key_count) {
    if (dos_depth == 0) Record(screens::kKeyWait, 0, 0, 0);
    return keys[next_key++];
  }
  // Said once, from outside DOS: a read from inside DOS leaves it to the
  // next read, or to the end.
  used_up = true;
  if (!used_up_recorded && dos_depth == 0) {
    used_up_recorded = true;
    Record(screens::kScriptUsedUp, 0, 0, 0);
  }
  return (fallback++ & 1) != 0 ? 0x1C0D : 0x011B;  // Esc, then Enter
}

uint32_t KeyDrivePeek() {
  const uint16_t key = next_key < key_count ? keys[next_key] : 0x011B;
  return key | 0x10000u;
}

int main() {
  static char tail[128];
  const uint8_t length = dos::PeekByte(dos::PspSegment(), 0x80);
  for (uint8_t i = 0; i < length && i < 127; ++i) {
    const char ch =
        static_cast<char>(dos::PeekByte(dos::PspSegment(), static_cast<uint16_t>(0x81 + i)));
    tail[i] = ch == '\r' ? '\0' : ch;
  }
  char* words[4] = {};
  if (Words(tail, words) != 4) Fail("usage: KEYDRIVE KEYS SCREENS TIMES PROGRAM");

  const uint16_t script = Open(words[0], false);
  dos::Regs r;
  r.ax = 0x3F00;
  r.bx = script;
  r.cx = sizeof keys;
  r.dx = dos::Near(keys);
  if (dos::Int21(r)) Fail("cannot read the key script");
  key_count = r.ax / 2;
  Close(script);
  screens_file = Open(words[1], true);
  times_file = Open(words[2], true);

  GetVector(0x16, old16);
  GetVector(0x21, old21);
  const uint16_t seg = dos::ProgramSegment();
  SetVector(0x16, seg, dos::Near(reinterpret_cast<const void*>(&KeyHook16)));
  SetVector(0x21, seg, dos::Near(reinterpret_cast<const void*>(&DosHook21)));
  if (dos::ShrinkMemory(0) != 0) Fail("cannot shrink its memory");
  const uint32_t start = Now();
  Write(times_file, &start, sizeof start);
  const uint16_t error = dos::Exec(words[3], "");
  SetVector(0x21, old21[1], old21[0]);
  SetVector(0x16, old16[1], old16[0]);
  if (error != 0) Fail("cannot start the program");
  const uint8_t code = dos::ChildExitCode();
  if (used_up && !used_up_recorded) Record(screens::kScriptUsedUp, 0, 0, 0);

  // Blinking as the BIOS keeps it (bit 5 of the mode register's copy at
  // 0040:0065), the border from the palette (INT 10h 1008h).
  const uint8_t blink = (dos::PeekByte(0x40, 0x65) & 0x20) != 0 ? 1 : 0;
  uint16_t ax = 0x1008;
  uint16_t bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory", "ecx", "edx");
  Record(screens::kEnd, code, blink, static_cast<uint8_t>(bx >> 8));
  Close(screens_file);
  Close(times_file);
  return 0;
}
