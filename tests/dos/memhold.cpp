// MEMHOLD HEAPBYTES PROGRAM: runs the DOS program PROGRAM (a full path,
// no arguments) with memory held back, so that it gets the memory its EXE
// header asks for at least and HEAPBYTES more, rounded to paragraphs, and
// no more. Ends with PROGRAM's exit code, which a batch file reads through
// ERRORLEVEL.
//
// It shrinks its own block, takes every free paragraph but those PROGRAM
// will be given (its PSP, its load module and minimum memory, HEAPBYTES)
// and a hole below them for the copy of the environment DOS makes for it,
// and starts PROGRAM. A usage error, a PROGRAM that
// cannot be read, or a failed start prints one line and ends with 255.
#include <cstdint>

#include "platform/dos/dos_call.h"

namespace {

void Say(const char* text) {
  uint16_t n = 0;
  while (text[n] != '\0') ++n;
  dos::WriteHandle(1, text, n);
}

[[noreturn]] void Fail(const char* text, uint16_t code) {
  char number[] = "00000\r\n";
  for (int i = 4; i >= 0; --i) {
    number[i] = static_cast<char>('0' + code % 10);
    code = static_cast<uint16_t>(code / 10);
  }
  Say("MEMHOLD: ");
  Say(text);
  Say(" ");
  Say(number);
  dos::Exit(255);
}

uint32_t Paragraphs(uint32_t bytes) { return (bytes + 15) / 16; }

// The paragraphs DOS gives PROGRAM at the least: PSP, load module and the
// EXE header's minimum.
uint32_t ProgramNeed(const char* program) {
  dos::Regs r;
  r.ax = 0x3D00;  // open for reading
  r.dx = dos::Near(program);
  if (dos::Int21(r)) Fail("cannot open the program, DOS error", r.ax);
  const uint16_t handle = r.ax;
  uint16_t header[14] = {};
  r = dos::Regs{};
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = sizeof header;
  r.dx = dos::Near(header);
  const bool failed = dos::Int21(r) || r.ax != sizeof header || header[0] != 0x5A4D;
  dos::Regs c;
  c.ax = 0x3E00;
  c.bx = handle;
  dos::Int21(c);
  if (failed) Fail("not an EXE file, bytes read:", r.ax);
  // The load module counted in whole 512-byte pages, the last one too:
  // some DOS versions (dosbox among them) reserve memory for it so.
  const uint32_t module = header[2] * 512u - header[4] * 16u;
  return 0x10 + Paragraphs(module) + header[5];
}

// Allocates a block of paragraphs (INT 21h 48h); its segment.
uint16_t Allocate(uint32_t paragraphs) {
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(paragraphs);
  if (dos::Int21(r)) Fail("cannot take the memory, DOS error", r.ax);
  return r.ax;
}

void Release(uint16_t segment) {
  uint16_t ax = 0x4900;
  bool carry;
  asm volatile("pushw %%es\n\tmov %[seg], %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(carry), "+a"(ax)
               : [seg] "r"(segment)
               : "memory");
  if (carry) Fail("cannot release the memory, DOS error", ax);
}

}  // namespace

int main() {
  // The command tail: " HEAPBYTES PROGRAM".
  static char tail[128];
  const uint8_t length = dos::PeekByte(dos::PspSegment(), 0x80);
  for (uint8_t i = 0; i < length && i < 127; ++i) {
    tail[i] = static_cast<char>(dos::PeekByte(dos::PspSegment(), static_cast<uint16_t>(0x81 + i)));
  }
  const char* p = tail;
  while (*p == ' ') ++p;
  uint32_t heap = 0;
  if (*p < '0' || *p > '9') Fail("usage: MEMHOLD HEAPBYTES PROGRAM, tail length", length);
  while (*p >= '0' && *p <= '9') heap = heap * 10 + static_cast<uint32_t>(*p++ - '0');
  while (*p == ' ') ++p;
  char* program = const_cast<char*>(p);
  char* end = program;
  while (*end != '\0' && *end != ' ' && *end != '\r') ++end;
  *end = '\0';
  if (program == end || heap > 0xFFFF)
    Fail("usage: MEMHOLD HEAPBYTES PROGRAM, heap", static_cast<uint16_t>(heap));

  // Free memory becomes: a hole for the environment copy, the held
  // block, and at the top exactly what PROGRAM is to get. DOS puts the
  // environment copy into the first free block that holds it, the hole,
  // and PROGRAM into the largest, the top.
  const uint32_t keep = ProgramNeed(program) + Paragraphs(heap);
  if (const uint16_t e = dos::ShrinkMemory(0)) Fail("cannot shrink its memory, DOS error", e);
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::Int21(r);  // fails, with the largest free block in BX
  const uint32_t largest = r.bx;
  constexpr uint32_t kHole = 128;  // paragraphs; more than an environment copy takes
  if (largest < kHole + 2 + keep + 1)
    Fail("has too little memory to hold back, paragraphs", static_cast<uint16_t>(largest));
  const uint16_t hole = Allocate(kHole);
  Allocate(largest - kHole - 2 - keep);  // each block has its memory control block
  Release(hole);
  if (const uint16_t e = dos::Exec(program, "")) Fail("cannot start the program, DOS error", e);
  return dos::ChildExitCode();
}
