// What the compiler's C++ code calls beyond the memory routines: the entry
// of a pure virtual function, the deallocation that the deleting
// destructor of a class with a virtual destructor names, and the report of
// std::string_view::substr for a position past the end. The DOS programs
// create no object with new and take no substring from past the end, so
// none is ever reached; each ends the program with exit code 255 should it
// be.
#include <cstddef>

#include "platform/dos/dos_call.h"

extern "C" void __cxa_pure_virtual() { dos::Exit(255); }

void operator delete(void*) noexcept { dos::Exit(255); }
void operator delete(void*, size_t) noexcept { dos::Exit(255); }

namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { dos::Exit(255); }
}  // namespace std
