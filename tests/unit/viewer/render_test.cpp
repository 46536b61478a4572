#include "viewer/render.h"

#include <gtest/gtest.h>

#include "tests/support/doc_builder.h"
#include "tests/support/random_text.h"
#include "viewer/plain_text.h"

namespace viewer {
namespace {

struct Recorder : ScreenControl {
  std::vector<std::string> calls;
  void SetBlink(bool on) override { calls.push_back(on ? "blink on" : "blink off"); }
  void SetBorder(uint8_t c) override { calls.push_back("border " + std::to_string(c)); }
};

struct Rendered {
  std::string text;  // characters of the cells up to the last non-blank
  std::vector<uint8_t> attrs;
  Pos next;
  uint8_t attr_after;
  std::vector<std::string> calls;
};

Rendered Render(const std::string& line, uint8_t attr = 0x70, bool contents = false) {
  auto bytes = testdoc::Make({line, "next"});
  Document doc(bytes);
  RenderState st{attr, contents};
  Recorder rec;
  LineBuffer buf;
  Rendered r;
  r.next = RenderLine(doc, 0, 0, st, rec, buf);
  for (auto& c : buf.cells) {
    r.text += static_cast<char>(c.ch);
    r.attrs.push_back(c.attr);
  }
  while (!r.text.empty() && r.text.back() == ' ') r.text.pop_back();
  r.attr_after = st.attr;
  r.calls = rec.calls;
  return r;
}

TEST(RenderLine, ShowsWhatTheLineHolds) {
  struct Case {
    std::string line;
    std::string shown;
  };
  const Case cases[] = {
      {"Hallo", "Hallo"},
      {"~#Iabc", "abc"},
      {"ab~#7cd", "abcd"},
      {"~#iX~#0Y~#9", "XY"},
      {"~#A", "~#A"},  // no marker byte after "#"
      {"~#x", "~#x"},
      {"~Gx", "~Gx"},  // first byte no hex digit
      {"~4x", "~x"},   // second byte no hex digit: the digit is dropped
      {"~~", "~~"},
      {"~ a", "~ a"},
      {"~4~07", "~~07"},  // the second tilde is the failing byte
      {"~", "~"},
      {"~4", "~"},
      {std::string("\xFF\x05x", 3), "xxxxx"},
      {std::string("\xFF\x03~41", 5), "~~~41"},  // a run's tilde is a character
      {std::string("a\xFF\x0D=b", 5), "a=============b"},
      {std::string("\xFF\x01\xFF", 3), "\xFF"},
      {"\x01\x1B\x7F", "\x01\x1B\x7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto r = Render(c.line);
    EXPECT_EQ(r.text, c.shown);
  }
}

TEST(RenderLine, TabsAndCapacity) {
  struct Case {
    std::string line;
    size_t first_after;  // cell of the character after the tab
  };
  const Case cases[] = {
      {"\tX", 8},
      {"abcde\tX", 8},
      {"abcdefgh\tX", 16},
      {std::string("\xFF\x04\tX", 4), 32},  // a run of four tabs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    auto r = Render(c.line);
    ASSERT_EQ(r.text.size(), c.first_after + 1);
    EXPECT_EQ(r.text[c.first_after], 'X');
  }
  // A tab at cell 255 gives one blank; in a full row, none.
  auto r = Render(std::string(255, 'a') + "\tZ");
  EXPECT_EQ(r.text.size(), 255u);
  r = Render(std::string(256, 'a') + "\tZ");
  EXPECT_EQ(r.text, std::string(256, 'a'));
}

TEST(RenderLine, LongLinesKeepTheirFirst256CellsAndLaterEscapes) {
  auto r = Render(std::string(300, 'x') + "~0Cy");
  EXPECT_EQ(r.text, std::string(256, 'x'));
  EXPECT_EQ(r.attr_after, 0x0C);
  EXPECT_EQ(r.next, 305u);
  // A failed escape whose tilde lands on the last cell.
  r = Render(std::string(255, 'x') + "~Gzz~0A");
  EXPECT_EQ(r.text, std::string(255, 'x') + "~");
  EXPECT_EQ(r.attr_after, 0x0A);
}

TEST(RenderLine, EscapesChangeAttributeBlinkAndBorder) {
  auto r = Render("ab~0Ccd", 0x70);
  EXPECT_EQ(r.text, "abcd");
  EXPECT_EQ(r.attrs[1], 0x70);
  EXPECT_EQ(r.attrs[2], 0x0C);
  EXPECT_EQ(r.attrs[255], 0x0C);  // the blanks after the line too
  EXPECT_EQ(r.attr_after, 0x0C);

  r = Render("a~00b~11c~22d", 0x4F);
  EXPECT_EQ(r.text, "abcd");
  EXPECT_EQ(r.attr_after, 0x4F);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"blink off", "blink on", "border 79"}));

  // Lower, mixed and high-bit hex digits.
  EXPECT_EQ(Render("~ab").attr_after, 0xAB);
  EXPECT_EQ(Render("~Fe").attr_after, 0xFE);
  EXPECT_EQ(Render("~\xC1\xE6").attr_after, 0xAF);

  // In the contents list escapes do nothing, but stay hidden.
  r = Render("x~0Cy~00", 0x30, true);
  EXPECT_EQ(r.text, "xy");
  EXPECT_EQ(r.attr_after, 0x30);
  EXPECT_TRUE(r.calls.empty());
}

TEST(RenderLine, RowsPastTheEndAreBlankAndReadNothing) {
  auto bytes = testdoc::Make({"abc"});
  Document doc(bytes);
  RenderState st{0x07, false};
  Recorder rec;
  LineBuffer buf;
  buf.cells[7] = {'Q', 0x99};
  EXPECT_EQ(RenderLine(doc, 2, 1, st, rec, buf), 2u);
  EXPECT_EQ(RenderLine(doc, 2, 0xFFFF, st, rec, buf), 2u);
  for (auto& c : buf.cells) EXPECT_EQ(c, (pc::Cell{0x20, 0x07}));
  // An empty line is 256 blanks too, and the attribute carries over.
  auto r = Render("", 0x1E);
  EXPECT_EQ(r.text, "");
  EXPECT_EQ(r.attrs[0], 0x1E);
  EXPECT_EQ(r.next, 1u);
}

// Every cell RenderLine stores before the line end is one byte of the
// stripped, tab-expanding plain text, for lines without a run of tabs.
TEST(RenderLine, AgreesWithThePlainTextDecoder) {
  // No CR outside a run, and none repeated by one; a run's count is any
  // byte, a CR (the count that looks like a line end) more often.
  std::string counts(256 + 44, '\x0D');
  for (int b = 0; b < 256; ++b) counts[b] = static_cast<char>(b);
  test::RandomText random(1234);
  const test::RunTail runs{.counts = counts, .bytes = "ab~c"};
  for (int round = 0; round < 3000; ++round) {
    const std::string line = random.Line("~#I0i9aF4G \tyx\xFF\x01", random.Below(40), &runs);
    auto bytes = testdoc::Make({line});
    Document doc(bytes);
    RenderState st{0x07, false};
    Recorder rec;
    LineBuffer cells;
    RenderLine(doc, 0, 0, st, rec, cells);
    LineBuffer plain;
    PlainLine pl = DecodePlainLine(doc, 0, kModeSearch, plain);
    SCOPED_TRACE(testing::PrintToString(line));
    const uint32_t text_len = pl.count - 1;
    for (uint32_t k = 0; k < text_len && k < 256; ++k) {
      ASSERT_EQ(cells.cells[k].ch, plain.bytes()[k]) << "cell " << k;
    }
  }
}

}  // namespace
}  // namespace viewer
