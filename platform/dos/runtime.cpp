// The table unit's run time (platform/pc/runtime.h) on DOS itself, through
// INT 21h, and the program's start-up beneath it.
//
// Files are DOS handles (3Ch create, 3Dh open, 40h write, 3Fh read, 42h
// seek, 3Eh close): the calls here, the file variables and the pending I/O result in
// platform/pc/runtime_files.cpp, which the host build shares. A device error goes through the
// critical-error handler that the start-up installs (start.S): it answers fail, the call returns
// error 83, and the run time reports 150 + the critical-error number. DOS restores the program's
// INT 24h vector from the PSP when the program ends.
//
// The heap lies between the end of the stack and the top of the memory DOS
// gave the program (PSP offset 2), within the program's segment. Every
// block takes its size rounded up to 8 bytes and an 8-byte header in front
// of it that holds the size, so a release with another size than the
// allocation's, or of something that is no live block, is run-time error
// 204, as on the host. Free blocks are kept in a list by address and
// merged with their neighbours; a block that ends at the top of the heap
// gives its bytes back to the top.
//
// The location in a run-time error is the real segment:offset of the
// call's return address, the segment counted from the program's first (the
// load segment, PSP + 10h), as the link map counts it: in the tiny model
// always 0000, the offset the address in the linked program.
#include "platform/pc/runtime.h"

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/pc/dos.h"
#include "platform/pc/runtime_system.h"

extern "C" {
// Set by start.S before DosRuntimeStart runs.
uint16_t dos_psp_segment;
uint16_t dos_memory_top;
// The last critical-error number, set by DosCriticalHandler (start.S).
volatile uint16_t dos_critical_error;

void DosCriticalHandler();
uint16_t DosExecRaw(const char* program, void* block);
void DosRuntimeStart();

// From link.ld.
extern char __heap_start[];
extern char __heap_limit[];
using InitFunction = void (*)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
}

namespace dos {

namespace {

struct FreeBlock {
  uint32_t size;
  FreeBlock* next;
};
constexpr uint32_t kGrain = sizeof(FreeBlock);

uint32_t heap_begin;  // offsets in the program's segment
uint32_t heap_top;    // the first byte not yet handed out
uint32_t heap_end;
FreeBlock* free_list;

uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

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
  uint32_t top = heap_top + keep_heap_bytes;
  if (top > heap_end) top = heap_end;
  const uint32_t paragraphs = (ProgramSegment() - dos_psp_segment) + (top + 15) / 16;
  if (const uint16_t error = ResizeProgramBlock(static_cast<uint16_t>(paragraphs))) return error;
  heap_end = top;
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

void DosRuntimeStart() {
  dos::Regs r;
  r.ax = 0x2524;  // set the INT 24h vector to DS:DX
  r.dx = dos::Near(reinterpret_cast<const void*>(&DosCriticalHandler));
  dos::Int21(r);

  dos::heap_begin = dos::Offset(__heap_start);
  const uint32_t limit = dos::Offset(__heap_limit);
  const uint32_t top_segment = dos_memory_top;
  const uint32_t own = dos::ProgramSegment();
  uint32_t end = top_segment > own ? (top_segment - own) * 16 : 0;
  if (end > limit) end = limit;
  if (end < dos::heap_begin) end = dos::heap_begin;
  dos::heap_top = dos::heap_begin;
  dos::heap_end = end;

  for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) (*f)();
}

namespace rt {

namespace {

uint8_t dta[43];

// The run time's code for a DOS error: a failed critical error is the
// critical-error base + its number.
int16_t Code(uint16_t dos_error) {
  if (dos_error == pc::kDosFailOnInt24) {
    return static_cast<int16_t>(kCriticalErrorBase + (dos_critical_error & 0xFF));
  }
  return static_cast<int16_t>(dos_error);
}

// A read (3Fh) or write (40h) of count bytes at buf on handle.
[[gnu::noinline]] int16_t Transfer(uint16_t function, int32_t handle, const void* buf,
                                   uint16_t count, uint16_t& done) {
  dos::Regs r;
  r.ax = function;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = dos::Near(buf);
  if (dos::Int21(r)) return Code(r.ax);
  done = r.ax;
  return 0;
}

void Hex4(char* out, uint16_t v) {
  for (int i = 3; i >= 0; --i) {
    const uint16_t d = v & 0xF;
    out[i] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v >>= 4;
  }
}

[[noreturn]] void RunError(uint8_t code, const void* return_address) {
  // The program's first segment is the load segment, PSP + 10h.
  const uint16_t segment =
      static_cast<uint16_t>(dos::ProgramSegment() - (dos::PspSegment() + 0x10));
  char line[] = "Runtime error 000 at 0000:0000.\r\n";
  line[14] = static_cast<char>('0' + code / 100);
  line[15] = static_cast<char>('0' + code / 10 % 10);
  line[16] = static_cast<char>('0' + code % 10);
  Hex4(line + 21, segment);
  Hex4(line + 26, dos::Near(return_address));
  dos::WriteHandle(1, line, sizeof line - 1);
  dos::Exit(code);
}

// The header in front of a live block.
struct BlockHeader {
  uint16_t size;   // as GetMem was asked
  uint16_t check;  // size ^ kLive while the block is live
  uint32_t unused;
};
static_assert(sizeof(BlockHeader) == dos::kGrain);
constexpr uint16_t kLive = 0xB10C;

// The bytes a block of size takes, its header included.
uint32_t Taken(uint16_t size) {
  return (uint32_t{size} + sizeof(BlockHeader) + dos::kGrain - 1) / dos::kGrain * dos::kGrain;
}

}  // namespace

namespace sys {

int16_t Create(const char* name, int32_t& handle) {
  dos::Regs r;
  r.ax = 0x3C00;
  r.cx = 0;  // a normal file
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return Code(r.ax);
  handle = r.ax;
  return 0;
}

int16_t Open(const char* name, uint8_t access, int32_t& handle) {
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x3D00 | access);
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return Code(r.ax);
  handle = r.ax;
  return 0;
}

int16_t Write(int32_t handle, const void* buf, uint16_t count, uint16_t& done) {
  done = 0;
  if (count == 0) return 0;  // a write of 0 bytes would cut the file here
  return Transfer(0x4000, handle, buf, count, done);
}

int16_t Read(int32_t handle, void* buf, uint16_t count, uint16_t& done) {
  return Transfer(0x3F00, handle, buf, count, done);
}

int16_t Seek(int32_t handle, int32_t pos) {
  dos::Regs r;
  r.ax = 0x4200;  // from the start
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(pos) >> 16);
  r.dx = static_cast<uint16_t>(pos);
  return dos::Int21(r) ? Code(r.ax) : 0;
}

// The end's offset by a seek there (4202h), then back to where the file
// was (4201h gave it).
int16_t Size(int32_t handle, int32_t& size) {
  dos::Regs r;
  r.ax = 0x4201;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r)) return Code(r.ax);
  const uint16_t here_high = r.dx, here_low = r.ax;
  r = dos::Regs{};
  r.ax = 0x4202;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r)) return Code(r.ax);
  size = static_cast<int32_t>((uint32_t{r.dx} << 16) | r.ax);
  r = dos::Regs{};
  r.ax = 0x4200;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = here_high;
  r.dx = here_low;
  return dos::Int21(r) ? Code(r.ax) : 0;
}

int16_t Close(int32_t handle) {
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  return dos::Int21(r) ? Code(r.ax) : 0;
}

}  // namespace sys

Date GetDate() {
  dos::Regs r;
  r.ax = 0x2A00;
  dos::Int21(r);
  return Date{r.cx, static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}

uint16_t FindFirst(std::string_view path, uint8_t attr) {
  char name[kMaxFileName + 1];
  size_t n = 0;
  for (; n < path.size() && n < kMaxFileName && path[n] != '\0'; ++n) name[n] = path[n];
  name[n] = '\0';
  dos::Regs r;
  r.ax = 0x1A00;  // the search's data area
  r.dx = dos::Near(dta);
  dos::Int21(r);
  r = dos::Regs{};
  r.ax = 0x4E00;
  r.cx = attr;
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return static_cast<uint16_t>(Code(r.ax));
  return 0;
}

void* GetMem(uint16_t size, [[maybe_unused]] Site site) {
  const uint32_t need = Taken(size);
  void* taken = nullptr;
  for (dos::FreeBlock** link = &dos::free_list; *link != nullptr; link = &(*link)->next) {
    dos::FreeBlock* b = *link;
    if (b->size < need) continue;
    if (b->size == need) {
      *link = b->next;
    } else {
      auto* rest = reinterpret_cast<dos::FreeBlock*>(reinterpret_cast<char*>(b) + need);
      rest->size = b->size - need;
      rest->next = b->next;
      *link = rest;
    }
    taken = b;
    break;
  }
  if (taken == nullptr) {
    if (dos::heap_end - dos::heap_top < need) RunError(kHeapOverflow, __builtin_return_address(0));
    taken = reinterpret_cast<void*>(static_cast<uintptr_t>(dos::heap_top));
    dos::heap_top += need;
  }
  auto* h = static_cast<BlockHeader*>(taken);
  h->size = size;
  h->check = static_cast<uint16_t>(size ^ kLive);
  return h + 1;
}

void FreeMem(void* block, uint16_t size, [[maybe_unused]] Site site) {
  const uint32_t need = Taken(size);
  const uint32_t at = dos::Offset(block) - sizeof(BlockHeader);
  if (dos::Offset(block) < dos::heap_begin + sizeof(BlockHeader) ||
      (at - dos::heap_begin) % dos::kGrain != 0 || at > dos::heap_top ||
      dos::heap_top - at < need) {
    RunError(kInvalidPointer, __builtin_return_address(0));
  }
  auto* h = reinterpret_cast<BlockHeader*>(static_cast<uintptr_t>(at));
  if (h->size != size || h->check != static_cast<uint16_t>(size ^ kLive)) {
    RunError(kInvalidPointer, __builtin_return_address(0));  // not live, or another size
  }
  h->check = 0;
  // The free block before the released one, if any, and the one after.
  dos::FreeBlock* before = nullptr;
  dos::FreeBlock* after = dos::free_list;
  while (after != nullptr && dos::Offset(after) < at) {
    before = after;
    after = after->next;
  }
  if ((before != nullptr && dos::Offset(before) + before->size > at) ||
      (after != nullptr && at + need > dos::Offset(after))) {
    RunError(kInvalidPointer, __builtin_return_address(0));  // released twice
  }
  auto* b = reinterpret_cast<dos::FreeBlock*>(h);
  b->size = need;
  b->next = after;
  if (after != nullptr && at + need == dos::Offset(after)) {
    b->size += after->size;
    b->next = after->next;
  }
  if (before != nullptr && dos::Offset(before) + before->size == at) {
    before->size += b->size;
    before->next = b->next;
    b = before;
  } else if (before != nullptr) {
    before->next = b;
  } else {
    dos::free_list = b;
  }
  // The last free block, when it ends at the top, goes back to the top.
  dos::FreeBlock** last = &dos::free_list;
  while ((*last)->next != nullptr) last = &(*last)->next;
  if (dos::Offset(*last) + (*last)->size == dos::heap_top) {
    dos::heap_top = dos::Offset(*last);
    *last = nullptr;
  }
}

}  // namespace rt
