// What the compiler's C++ code calls beyond the memory routines: the entry
// of a pure virtual function and the deallocation that the deleting
// destructor of a class with a virtual destructor names. The DOS programs
// create no object with new, so neither is ever reached; each ends the
// program with exit code 255 should it be.
#include <cstddef>

#include "platform/dos/dos_call.h"

extern "C" void __cxa_pure_virtual() { dos::Exit(255); }

void operator delete(void*) noexcept { dos::Exit(255); }
void operator delete(void*, size_t) noexcept { dos::Exit(255); }
