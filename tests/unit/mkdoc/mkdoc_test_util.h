// Helpers shared by the document tool's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/document.h"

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

// A document built byte by byte: a zero header with the line count, each
// line's codes followed by CR, then `padding` CR bytes.
inline Bytes MakeDocument(const std::vector<Bytes>& lines, int line_count = -1, int padding = 25) {
  Bytes d(viewer::kTextOffset, 0);
  const std::string name = "HANDBUCH.TXT";  // write-out's file name, an 8.3 name
  std::copy(name.begin(), name.end(), d.begin() + viewer::kOffFileName);
  const unsigned n = line_count >= 0 ? static_cast<unsigned>(line_count) : static_cast<unsigned>(lines.size());
  d[viewer::kOffLineCount] = static_cast<uint8_t>(n & 0xFF);
  d[viewer::kOffLineCount + 1] = static_cast<uint8_t>(n >> 8);
  for (const Bytes& l : lines) {
    d.insert(d.end(), l.begin(), l.end());
    d.push_back(viewer::kCR);
  }
  d.insert(d.end(), static_cast<size_t>(padding), viewer::kCR);
  return d;
}

// A byte string for failure messages: printable ASCII as it is, the rest as \xNN.
inline std::string Show(const Bytes& b) {
  std::string s;
  for (uint8_t c : b) {
    if (c >= 0x20 && c < 0x7F) {
      s += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s;
}

}  // namespace mkdoc_test
