// Byte strings as the tests write them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

// The bytes of a string, as they stand (code page 437 where a test writes
// escapes such as "\x81", UTF-8 where it writes a source).
inline Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The parts one after the other.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace test
