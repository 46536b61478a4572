// The DOS calls of dos_call.h, INT 21h: 4Ch (exit), 40h (write), 4Ah
// (resize the program's block, ES = its PSP), 4B00h (load and run, through
// start.S's DosExecRaw, which keeps the registers DOS may not), 4Dh (the
// child's exit code).
#include "platform/dos/dos_call.h"

#include "platform/dos/runtime_state.h"

extern "C" {
uint16_t dos_psp_segment;
uint16_t dos_memory_top;

uint16_t DosExecRaw(const char* program, void* block);
}

namespace dos {

void Exit(uint8_t code) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  Int21(r);
  __builtin_unreachable();
}

int WriteHandle(uint16_t handle, const void* buf, uint16_t count) {
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = Near(buf);
  if (Int21(r)) return -1;
  return r.ax;
}

uint16_t PspSegment() { return dos_psp_segment; }
uint16_t MemoryTop() { return dos_memory_top; }

uint16_t ResizeProgramBlock(uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  uint16_t bx = paragraphs;
  bool carry;
  asm volatile("pushw %%es\n\tmov %[psp], %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(carry), "+a"(ax), "+b"(bx)
               : [psp] "r"(dos_psp_segment)
               : "memory");
  return carry ? ax : 0;
}

uint16_t ShrinkMemory(uint32_t keep_heap_bytes) {
  uint32_t top = heap::top + keep_heap_bytes;
  if (top > heap::end) top = heap::end;
  const uint32_t paragraphs = (ProgramSegment() - dos_psp_segment) + (top + 15) / 16;
  if (const uint16_t error = ResizeProgramBlock(static_cast<uint16_t>(paragraphs))) return error;
  heap::end = top;
  dos_memory_top = static_cast<uint16_t>(dos_psp_segment + paragraphs);
  return 0;
}

uint16_t Exec(const char* program, const uint8_t* tail, size_t length) {
  struct [[gnu::packed]] ParameterBlock {
    uint16_t environment;  // 0: a copy of this program's
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
  };
  static uint8_t command_tail[128];
  static uint8_t fcb[2][16];
  // The tail as DOS keeps it: a length byte, at most 126 characters, a CR.
  size_t n = 0;
  for (; n < length && n < 126; ++n) command_tail[1 + n] = tail[n];
  command_tail[0] = static_cast<uint8_t>(n);
  command_tail[1 + n] = '\r';
  const uint16_t seg = ProgramSegment();
  ParameterBlock block{0, Near(command_tail), seg, Near(fcb[0]), seg, Near(fcb[1]), seg};
  return DosExecRaw(program, &block);
}

uint16_t Exec(const char* program, const char* tail) {
  size_t n = 0;
  while (n < 126 && tail[n] != '\0') ++n;
  return Exec(program, reinterpret_cast<const uint8_t*>(tail), n);
}

uint8_t ChildExitCode() {
  Regs r;
  r.ax = 0x4D00;
  Int21(r);
  return static_cast<uint8_t>(r.ax);
}

}  // namespace dos
