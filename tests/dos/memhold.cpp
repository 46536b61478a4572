// MEMHOLD HEAPBYTES PROGRAM: runs the DOS program PROGRAM (a full path,
// no arguments) with memory held back, so that it gets the memory its EXE
// header asks for at least and HEAPBYTES more, rounded to paragraphs, and
// no more. Ends with PROGRAM's exit code, which a batch file reads through
// ERRORLEVEL.
//
// It shrinks its own block, takes every free paragraph but those PROGRAM
// will be given (its PSP, its load module and minimum memory, HEAPBYTES,
// and the copy of the environment DOS makes for it, with its memory
// control blocks), and starts PROGRAM. A usage error, a PROGRAM that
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
  const uint32_t file = header[2] * 512u - (header[1] == 0 ? 0 : 512u - header[1]);
  const uint32_t module = file - header[4] * 16u;
  return 0x10 + Paragraphs(module) + header[5];
}

// The paragraphs of the environment copy DOS makes for PROGRAM: this
// program's strings to the double zero, the count word and the name.
uint32_t EnvironmentCopy(const char* program) {
  const uint16_t env = dos::PeekWord(dos::PspSegment(), 0x2C);
  uint16_t n = 0;
  while (n < 0x7FFF && (dos::PeekByte(env, n) != 0 || dos::PeekByte(env, n + 1) != 0)) ++n;
  uint32_t bytes = n + 2u + 2u;
  for (const char* p = program; *p != '\0'; ++p) ++bytes;
  return Paragraphs(bytes + 1);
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
  if (program == end || heap > 0xFFFF) Fail("usage: MEMHOLD HEAPBYTES PROGRAM, heap", static_cast<uint16_t>(heap));

  const uint32_t keep = ProgramNeed(program) + Paragraphs(heap) + EnvironmentCopy(program) + 1;
  if (const uint16_t e = dos::ShrinkMemory(0)) Fail("cannot shrink its memory, DOS error", e);
  dos::Regs r;
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  dos::Int21(r);  // fails, with the largest free block in BX
  const uint32_t largest = r.bx;
  if (largest > keep + 1) {
    r = dos::Regs{};
    r.ax = 0x4800;
    r.bx = static_cast<uint16_t>(largest - keep - 1);
    if (dos::Int21(r)) Fail("cannot take the memory, DOS error", r.ax);
  }
  if (const uint16_t e = dos::Exec(program, "")) Fail("cannot start the program, DOS error", e);
  return dos::ChildExitCode();
}
