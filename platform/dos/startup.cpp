// The start-up of the DOS programs beneath main (start.S calls it): INT
// 21h 2524h sets the critical-error vector to the run time's handler
// (start.S: it answers fail, the call returns error 83, and the run time
// reports the critical-error base + the number; DOS restores the vector
// from the PSP when the program ends); the heap's bounds; the
// constructors of static objects.
#include "platform/dos/dos_call.h"
#include "platform/dos/runtime_state.h"

extern "C" {
void DosCriticalHandler();
void DosRuntimeStart();

// From link.ld.
extern char __heap_start[];
extern char __heap_limit[];
using InitFunction = void (*)();
extern InitFunction __init_array_start[];
extern InitFunction __init_array_end[];
}

namespace {

uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

void DosRuntimeStart() {
  dos::Regs r;
  r.ax = 0x2524;  // set the INT 24h vector to DS:DX
  r.dx = dos::Near(reinterpret_cast<const void*>(&DosCriticalHandler));
  dos::Int21(r);

  dos::heap::begin = Offset(__heap_start);
  const uint32_t limit = Offset(__heap_limit);
  const uint32_t top_segment = dos_memory_top;
  const uint32_t own = dos::ProgramSegment();
  uint32_t end = top_segment > own ? (top_segment - own) * 16 : 0;
  if (end > limit) end = limit;
  if (end < dos::heap::begin) end = dos::heap::begin;
  dos::heap::top = dos::heap::begin;
  dos::heap::end = end;

  for (InitFunction* f = __init_array_start; f != __init_array_end; ++f) (*f)();
}
