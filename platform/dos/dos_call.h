// INT 21h as the DOS programs call it: the registers in, the registers and
// the carry flag out. The programs run in the tiny model (see link.ld), so
// DS = ES = SS = CS and a pointer's value is its offset in that segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// Calls INT 21h with r and leaves the registers DOS returns in r; true when
// DOS set the carry flag (AX is then the error code).
inline bool Int21(Regs& r) {
  bool carry;
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di)
               :
               : "memory");
  return carry;
}

// The offset of a near object in the program's segment.
inline uint16_t Near(const volatile void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// The program's segment (CS = DS = ES = SS).
inline uint16_t ProgramSegment() {
  uint16_t ds;
  asm("mov %%ds, %0" : "=r"(ds));
  return ds;
}

// A byte and a word of memory outside the program's segment.
inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t v;
  asm volatile("mov %1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(segment), "b"(offset)
               : "memory");
  return v;
}
inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t v;
  asm volatile("mov %1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(segment), "b"(offset)
               : "memory");
  return v;
}

// Ends the program with an exit code (INT 21h 4Ch).
[[noreturn]] void Exit(uint8_t code);

// Writes bytes to a handle (INT 21h 40h); the bytes written, or -1.
int WriteHandle(uint16_t handle, const void* buf, uint16_t count);

// Loads and runs a program (INT 21h 4B00h) with a command tail of at most
// 126 characters; the child gets a copy of this program's environment.
// Returns 0 or the DOS error code (2 not found, 8 not enough memory, ...).
// The caller must have shrunk its memory (ShrinkMemory) to leave room.
uint16_t Exec(const char* program, const char* tail);
// The same with a tail of length bytes, which may hold any byte (NUL too);
// bytes past the 126th are left out.
uint16_t Exec(const char* program, const uint8_t* tail, size_t length);
// The exit code of the program Exec ran last (INT 21h 4Dh, AL).
uint8_t ChildExitCode();

// Shrinks the program's memory block to what its segment and heap use,
// keep_heap_bytes of heap included (INT 21h 4Ah). Returns 0 or the DOS
// error code.
uint16_t ShrinkMemory(uint32_t keep_heap_bytes);
// Sets the program's memory block, from its PSP, to paragraphs (INT 21h
// 4Ah), whatever the heap holds. Returns 0 or the DOS error code.
uint16_t ResizeProgramBlock(uint16_t paragraphs);

// The PSP segment and the first segment beyond the program's memory, as
// DOS gave them at the start.
uint16_t PspSegment();
uint16_t MemoryTop();

}  // namespace dos
