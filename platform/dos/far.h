// Memory outside the program's segment, reached by segment:offset: copies
// between it and the program's own (near) memory. A copy stays within one
// 64 KB segment on the far side: the offset plus the count must not pass
// 10000h.
#pragma once

#include <cstdint>

namespace dos {

// A real-mode address of a byte at a linear address below 1 MB, with the
// offset below 16 so that the 64 KB from it are reachable.
struct FarAddress {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
inline FarAddress Normalized(uint32_t linear) {
  return {static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0xF)};
}

// n bytes from segment:offset into dest.
inline void FarRead(void* dest, uint16_t segment, uint16_t offset, uint16_t n) {
  uint32_t di = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dest)) & 0xFFFF;
  uint32_t si = offset;
  uint32_t cx = n;
  asm volatile("pushw %%ds\n\tmovw %w3, %%ds\n\trep movsb\n\tpopw %%ds"
               : "+D"(di), "+S"(si), "+c"(cx)
               : "r"(segment)
               : "memory");
}

// n bytes from src to segment:offset.
inline void FarWrite(uint16_t segment, uint16_t offset, const void* src, uint16_t n) {
  uint32_t si = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(src)) & 0xFFFF;
  uint32_t di = offset;
  uint32_t cx = n;
  asm volatile("pushw %%es\n\tmovw %w3, %%es\n\trep movsb\n\tpopw %%es"
               : "+D"(di), "+S"(si), "+c"(cx)
               : "r"(segment)
               : "memory");
}

}  // namespace dos
