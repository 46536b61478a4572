// Bytes as a readable C string for failure messages, so a failing case
// shows its input: printable ASCII as it is, ESC as \e, the rest as \xNN.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace test {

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

inline std::string Escaped(const std::vector<uint8_t>& bytes) {
  return Escaped(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace test
