// The code page 437 table against the C library's own (iconv) for 0x80 to
// 0xFF, against ASCII from 0x20 to 0x7E, and against our glyph choices for
// the control bytes and 0x7F; its UTF-8 forms and its reverse.
#include "platform/pc/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/escaped.h"

namespace pc {
namespace {

// One conversion of bytes with iconv; nothing when iconv refuses them.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string src(in);
  std::string out(16 * (in.size() + 1), '\0');
  char* inp = src.data();
  char* outp = out.data();
  size_t in_left = src.size();
  size_t out_left = out.size();
  const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

char32_t FromUtf32le(const std::string& s) {
  char32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  return cp;
}

std::string ToUtf32le(char32_t cp) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>((cp >> (8 * i)) & 0xFF);
  return s;
}

TEST(Cp437, TheUpperHalfIsTheCLibrarysCodePage437) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const std::optional<std::string> cp =
        Iconv("UTF-32LE", "CP437", std::string(1, static_cast<char>(b)));
    ASSERT_TRUE(cp && cp->size() == 4) << "iconv has no CP437";
    EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(b))),
              static_cast<uint32_t>(FromUtf32le(*cp)));
  }
}

TEST(Cp437, ControlBytesAndDeleteShowTheirGlyphsAndTheRestIsAscii) {
  const std::string_view kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                     "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                     "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  for (int b = 0; b < 0x20; ++b) {
    EXPECT_EQ(Cp437ToUtf8(static_cast<uint8_t>(b)), kLow[b]) << "byte " << b;
  }
  EXPECT_EQ(Cp437ToUtf8(0x7F), "⌂");
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(b)), static_cast<char32_t>(b)) << "byte " << b;
  }
}

TEST(Cp437, Utf8FormsAndTheReverseMap) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE("byte " + std::to_string(b));
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    const std::optional<std::string> utf8 = Iconv("UTF-8", "UTF-32LE", ToUtf32le(cp));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(test::Escaped(Cp437ToUtf8(static_cast<uint8_t>(b))), test::Escaped(*utf8));
    // A blank is 0x20, never 0x00; every other glyph leads back to its byte.
    EXPECT_EQ(UnicodeToCp437(cp), b == 0 ? 0x20 : b);
  }
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\u0080'), std::nullopt);
}

}  // namespace
}  // namespace pc
