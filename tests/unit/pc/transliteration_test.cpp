// The stand-ins of characters code page 437 lacks: lines with the cases a
// text meets (typography, decomposed accents, CJK and emoji, broken UTF-8),
// and every code point against the C library's transliteration (iconv to
// IBM437//TRANSLIT) where both give an answer.
#include "platform/pc/transliteration.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/utf8.h"
#include "tests/support/escaped.h"

namespace pc {
namespace {

struct LineCase {
  std::string_view utf8;
  std::string_view cp437;
  uint32_t stand_ins;
  uint32_t unknown;
};

TEST(Transliteration, LinesComposeAndTakeStandIns) {
  const LineCase cases[] = {
      {"plain ASCII\tand a tab", "plain ASCII\tand a tab", 0, 0},
      // Composed letters of the code page as themselves.
      {"Gr\u00FC\u00DFe",
       "Gr\x81\xE1"
       "e",
       0, 0},
      // A letter and a combining mark: the code page's composed letter.
      {"Gru\u0308\u00DFe, e\u0301 e\u0300 a\u0302 A\u030A c\u0327 n\u0303",
       "Gr\x81\xE1"
       "e, \x82 \x8A \x83 \x8F \x87 \xA4",
       0, 0},
      // A composition the code page lacks keeps the letter; the mark goes.
      {"s\u0302 o\u030B", "s o", 2, 0},
      {"\u0301x", "x", 1, 0},
      // Precomposed letters without a byte: their letter.
      {"\u015D \u0151 \u0142 \u00F8 \u0153", "s o l o oe", 5, 0},
      // Typography.
      {"\u201EZitat\u201C \u201Cq\u201D \u2018s\u2019 \u201As\u2019", "\"Zitat\" \"q\" 's' 's'", 8,
       0},
      {"\u00ABkept\u00BB", "\xAEkept\xAF", 0, 0},
      {"a\u2013b\u2014c \u2026 5\u20AC", "a-b-c ... 5EUR", 4, 0},
      {"a\u00A0b\u2003c\u202Fd\u200Be", "a b c de", 4, 0},
      {"\uFB01x \u2460 \uFF21", "fix (1) A", 3, 0},
      // Nothing fits.
      {"\u4E2D\u6587 \U0001F600", "\xA8\xA8 \xA8", 0, 3},
      // Controls, the glyphs of CR and TAB, and bytes that are no UTF-8.
      {"a\x07"
       "b\x1B[0m",
       "a\xA8"
       "b\xA8[0m",
       0, 2},
      {"\u266A\u25CB", "\xA8\xA8", 0, 2},
      {"x\xFFy\xE2\x82z\xC0\xAF", "x\xA8y\xA8z\xA8\xA8", 0, 4},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(test::Escaped(c.utf8));
    const Cp437Line line = Utf8LineToCp437(c.utf8);
    EXPECT_EQ(test::Escaped(line.bytes), test::Escaped(c.cp437));
    EXPECT_EQ(line.stand_ins, c.stand_ins);
    EXPECT_EQ(line.unknown, c.unknown);
  }
}

TEST(Transliteration, Forms) {
  EXPECT_EQ(Cp437FormOf(U'\u00E9').kind, Cp437Form::Kind::kByte);
  EXPECT_EQ(Cp437FormOf(U'\u00E9').bytes, "\x82");
  EXPECT_EQ(Cp437FormOf(U'\u20AC').kind, Cp437Form::Kind::kStandIn);
  EXPECT_EQ(Cp437FormOf(U'\u20AC').bytes, "EUR");
  EXPECT_EQ(Cp437FormOf(U'\u4E2D').kind, Cp437Form::Kind::kUnknown);
  // The code page's own characters have no stand-in, and a control none.
  EXPECT_FALSE(Cp437StandIn(U'\u00E9'));
  EXPECT_FALSE(Cp437StandIn(0x1B));
  EXPECT_TRUE(IsCombiningMark(0x0301));
  EXPECT_TRUE(IsCombiningMark(0xFE0F));
  EXPECT_FALSE(IsCombiningMark('e'));
  char32_t base = 'u';
  EXPECT_TRUE(ComposeInto(base, 0x0308));
  EXPECT_EQ(base, U'\u00FC');
  EXPECT_FALSE(ComposeInto(base, 0x0301));
  EXPECT_EQ(base, U'\u00FC');
}

// Where ours differs from the C library's on purpose.
const std::set<char32_t> kOwnChoices = {
    // The no-break space: 0xFF in the code page, but 0xFF begins a run in a
    // document line, so it is a blank.
    0x00A0,
    // The code page's own letter or sign where the C library spells it in
    // ASCII: Greek letters, the micro sign, the superscript two.
    0x0374, 0x0387, 0x038F, 0x03AC, 0x03AD, 0x03BC, 0x03D5, 0x03D6, 0x03F4, 0x03F5, 0x03F9, 0x2126,
    0x3382, 0x338C, 0x338D, 0x3395, 0x339B, 0x339F, 0x33A0, 0x33A1, 0x33A2, 0x33A8, 0x33AF, 0x33B2,
    0x33B6, 0x33BC,
    // One cell for the em dash, and the low quotes as the quotes they are.
    0x2014, 0x201A, 0x201E};

TEST(Transliteration, AgreesWithTheCLibrary) {
  iconv_t cd = iconv_open("IBM437//TRANSLIT", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no IBM437//TRANSLIT here";
  int compared = 0;
  for (char32_t cp = 0xA0; cp < 0x110000; ++cp) {
    if (cp >= 0xD800 && cp < 0xE000) continue;
    const Cp437Form ours = Cp437FormOf(cp);
    if (ours.kind == Cp437Form::Kind::kUnknown || kOwnChoices.count(cp)) continue;
    // The glyphs of bytes below 0x20: the C library's code page reads
    // those bytes as controls.
    if (ours.kind == Cp437Form::Kind::kByte && static_cast<uint8_t>(ours.bytes[0]) < 0x20) continue;
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), 0};
    char out[64];
    char* inp = in;
    char* outp = out;
    size_t in_left = sizeof in;
    size_t out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
    const std::string theirs(out, static_cast<size_t>(outp - out));
    if (r == static_cast<size_t>(-1) || theirs.empty() || theirs == "?") continue;
    ++compared;
    std::string name;
    AppendUtf8(name, cp);
    EXPECT_EQ(test::Escaped(ours.bytes), test::Escaped(theirs)) << name;
  }
  iconv_close(cd);
  // The C library answers for the code page's own characters at least.
  EXPECT_GT(compared, 200);
}

}  // namespace
}  // namespace pc
