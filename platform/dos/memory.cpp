// The memory routines the compiler calls on its own (it may turn a copy or
// a clear into a call of these) and <cstring> declares. String moves in
// the program's segment: DS = ES (see dos_call.h).
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
  void* d = dest;
  asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  if (dest <= src || static_cast<const char*>(src) + n <= static_cast<char*>(dest)) {
    return memcpy(dest, src, n);
  }
  // Backwards, from the last byte, when dest lies above an overlapping src.
  void* d = static_cast<char*>(dest) + n - 1;
  const void* s = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dest;
}

void* memset(void* dest, int c, size_t n) {
  void* d = dest;
  asm volatile("addr32 rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

const void* memchr(const void* s, int c, size_t n) {
  const auto* p = static_cast<const uint8_t*>(s);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<uint8_t>(c)) return p + i;
  }
  return nullptr;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Static objects with destructors register them here; a DOS program's
// memory goes back to DOS whole when it ends, so none is run.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }

}  // extern "C"
