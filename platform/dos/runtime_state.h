// What the DOS run time's parts share (startup.cpp, dos_call.cpp,
// runtime_sys.cpp, heap.cpp): the program's memory as DOS gave it, the
// heap's bounds in the program's segment, the last critical error and the
// run-time error's report.
#pragma once

#include <cstdint>

extern "C" {
// Set by start.S before DosRuntimeStart runs.
extern uint16_t dos_psp_segment;
extern uint16_t dos_memory_top;
// The last critical-error number, set by DosCriticalHandler (start.S).
extern volatile uint16_t dos_critical_error;
}

namespace dos::heap {

// Offsets in the program's segment: the heap's first byte, the first byte
// not yet handed out, the end of the memory it may take.
extern uint32_t begin;
extern uint32_t top;
extern uint32_t end;

}  // namespace dos::heap

namespace rt {

// Prints "Runtime error CODE at SSSS:OOOO." (CR LF) on standard output and
// ends the program with CODE; the location is the real segment:offset of
// return_address, the segment counted from the program's first (the load
// segment, PSP + 10h), as the link map counts it: in the tiny model always
// 0000, the offset the address in the linked program.
[[noreturn]] void RunError(uint8_t code, const void* return_address);

}  // namespace rt
