/*
 * Turns a code point into UTF-8 bytes, and the first sequence of a byte string back into a code
 * point with a status. Neither function keeps state: a caller walks a text by moving on by the
 * returned length, which is at least 1 even for bad input.
 */
#include "platform/pc/utf8.h"

namespace pc {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Char DecodeUtf8(std::string_view bytes) {
  const uint8_t lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) return {Utf8Status::kOk, lead, 1};
  size_t length;
  char32_t cp;
  char32_t least;  // the smallest code point of this length
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, least = 0x10000;
  } else if (lead <= 0xBF) {
    return {Utf8Status::kStrayContinuation, 0, 1};
  } else {
    return {Utf8Status::kInvalidByte, 0, 1};
  }
  // Six bits come in per continuation byte: E2h 82h ACh goes from 2h over 82h to 20ACh. The end is
  // tested before the byte is read, so E2h 82h alone is kIncomplete with length 2.
  for (size_t k = 1; k < length; ++k) {
    if (k >= bytes.size()) return {Utf8Status::kIncomplete, 0, k};
    const uint8_t c = static_cast<uint8_t>(bytes[k]);
    // The byte that breaks the sequence stays outside the length, as it may begin the next one:
    // E2h 41h gives length 1.
    if ((c & 0xC0) != 0x80) return {Utf8Status::kCutShort, 0, k};
    cp = (cp << 6) | (c & 0x3F);
  }
  // The lead byte cannot rule these out: E0h 80h 80h comes to 0, below 800h, and F4h 90h 80h 80h
  // to 110000h.
  if (cp < least) return {Utf8Status::kOverlong, cp, length};
  if (cp >= 0xD800 && cp <= 0xDFFF) return {Utf8Status::kSurrogate, cp, length};
  if (cp > 0x10FFFF) return {Utf8Status::kBeyondUnicode, cp, length};
  return {Utf8Status::kOk, cp, length};
}

}  // namespace pc
