/*
 * Both directions work one character at a time; only the one from UTF-8 can fail.
 */
#include "dbase/codepage.h"

#include <cstdint>

#include "platform/pc/cp437.h"
#include "platform/pc/utf8.h"

namespace dbase {

std::string DbNachUtf8(std::string_view Cp437) {
  std::string out;
  // A minimum only: glyphs outside ASCII need several UTF-8 bytes.
  out.reserve(Cp437.size());
  for (char c : Cp437) out += pc::Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

std::optional<std::string> DbAusUtf8(std::string_view Utf8) {
  std::string out;
  out.reserve(Utf8.size());
  while (!Utf8.empty()) {
    const pc::Utf8Char ch = pc::DecodeUtf8(Utf8);
    if (ch.status != pc::Utf8Status::kOk) return std::nullopt;
    const std::optional<uint8_t> byte = pc::UnicodeToCp437(ch.cp);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    // For "ü" this drops two bytes where out gained one, 0x81.
    Utf8.remove_prefix(ch.length);
  }
  return out;
}

}  // namespace dbase
