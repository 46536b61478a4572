// Helpers shared by the terminal tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace terminal_test {

// Bytes as a readable C string, so a failing case shows its input.
inline std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace terminal_test
