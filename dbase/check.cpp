/*
 * One forward copy that advances two local pointers.
 */
#include "dbase/check.h"

namespace check {

void Move16(const void* Src, void* Dest, uint16_t Count) {
  const auto* s = static_cast<const uint8_t*>(Src);
  auto* d = static_cast<uint8_t*>(Dest);
  if (Count & 1) *d++ = *s++;
  // Count 5 leaves two words here; Count 0 copies nothing.
  for (uint16_t words = Count / 2; words > 0; --words) {
    const uint8_t lo = s[0];
    const uint8_t hi = s[1];
    d[0] = lo;
    d[1] = hi;
    s += 2;
    d += 2;
  }
}

}  // namespace check
