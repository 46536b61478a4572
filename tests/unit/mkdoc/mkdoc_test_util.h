// Helpers shared by the document tool's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/doc_builder.h"
#include "tests/support/escaped.h"

namespace mkdoc_test {

using Bytes = std::vector<uint8_t>;

// The bytes of a string, as they stand (code page 437 where a test writes
// escapes such as "\x81", UTF-8 where it writes a source).
inline Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }

inline constexpr uint8_t FF = 0xFF;

// The run code of count bytes c (a count of 256 is stored as 0).
inline Bytes RunCode(size_t count, uint8_t c) {
  return Bytes{FF, static_cast<uint8_t>(count & 0xFF), c};
}

}  // namespace mkdoc_test
