// Unit Check: the toolbox's small memory routines.
#pragma once

#include <cstdint>

namespace check {

// Copies Count bytes from Src to Dest in ascending address order: for an
// odd Count the first byte alone, then the rest as 16-bit words, each word
// read whole before it is written. A forward copy: the areas may overlap
// only when Dest lies below Src.
void Move16(const void* Src, void* Dest, uint16_t Count);

}  // namespace check
