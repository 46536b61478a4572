// Helpers shared by the document tool's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/doc_builder.h"
#include "tests/support/escaped.h"

namespace mkdoc_test {

using test::B;
using test::Bytes;
using test::Cat;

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
