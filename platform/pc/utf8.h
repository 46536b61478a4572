// UTF-8, encoded and decoded in one place: for the screen's glyph table,
// the terminal's key input and the document tool's source reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// Appends the UTF-8 form of a code point (at most U+10FFFF) to out.
void AppendUtf8(std::string& out, char32_t cp);

enum class Utf8Status : uint8_t {
  kOk,
  kIncomplete,         // the bytes end before the sequence is whole
  kStrayContinuation,  // a continuation byte (80h to BFh) where a sequence begins
  kInvalidByte,        // C0h, C1h or F5h to FFh, which never occur in UTF-8
  kCutShort,           // a byte that is no continuation inside the sequence
  kOverlong,           // a longer form than the code point needs
  kSurrogate,          // U+D800 to U+DFFF
  kBeyondUnicode,      // above U+10FFFF
};

struct Utf8Char {
  Utf8Status status = Utf8Status::kOk;
  char32_t cp = 0;    // the code point, when kOk
  size_t length = 0;  // bytes read: the sequence's, or those before the
                      // byte that broke it off (kCutShort, kIncomplete)
};

// Reads the one sequence at the start of bytes, which is not empty.
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace pc
