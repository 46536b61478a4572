#include "viewer/line_codes.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/bytes.h"
#include "tests/support/doc_builder.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"

namespace viewer {
namespace {

using test::B;
using test::Bytes;

// A code as the tables below write it: kind, value, first byte.
struct Want {
  CodeKind kind;
  uint8_t value;
  Pos pos;
  friend bool operator==(const Want&, const Want&) = default;
};

std::ostream& operator<<(std::ostream& o, const Want& w) {
  static const char* const kNames[] = {"character",      "tab",    "run",     "contents marker",
                                       "chapter marker", "escape", "stray ~", "line end"};
  return o << kNames[static_cast<int>(w.kind)] << " " << int(w.value) << " at " << w.pos;
}

template <Reading R>
std::vector<Want> Codes(const Bytes& text, Pos* next = nullptr) {
  std::vector<Want> got;
  const Pos after = ReadLine<R>(TextBytes{text}, 0, [&](const Code& c) {
    got.push_back({c.kind, c.value, c.pos});
  });
  if (next) *next = after;
  return got;
}

using K = CodeKind;

TEST(ReadLine, ReadsEachCodeByTheRulesOfTheFormat) {
  struct Case {
    std::string line;  // its CR included
    std::vector<Want> codes;
  };
  const Case cases[] = {
      {"a\tb\r",
       {{K::kCharacter, 'a', 0},
        {K::kTab, '\t', 1},
        {K::kCharacter, 'b', 2},
        {K::kLineEnd, '\r', 3}}},
      {std::string("\xFF\x05x\r", 4), {{K::kRun, 'x', 0}, {K::kLineEnd, '\r', 3}}},
      // A count byte of 13 is no line end.
      {std::string("\xFF\x0D=\r", 4), {{K::kRun, '=', 0}, {K::kLineEnd, '\r', 3}}},
      // The repeated byte is always a character, "~" and TAB included.
      {std::string("\xFF\x03~41\r", 6),
       {{K::kRun, '~', 0},
        {K::kCharacter, '4', 3},
        {K::kCharacter, '1', 4},
        {K::kLineEnd, '\r', 5}}},
      {"~#Ia~#i~#7\r",
       {{K::kContentsMarker, 'I', 0},
        {K::kCharacter, 'a', 3},
        {K::kContentsMarker, 'i', 4},
        {K::kChapterMarker, '7', 7},
        {K::kLineEnd, '\r', 10}}},
      {"~41~fe~\xC1\xE6\r",
       {{K::kEscape, 0x41, 0},
        {K::kEscape, 0xFE, 3},
        {K::kEscape, 0xAF, 6},
        {K::kLineEnd, '\r', 9}}},
      // A "~" that begins neither: the failing byte is its value and is
      // not read again; after "~" and a hex digit the digit is dropped.
      {"~G~4x\r", {{K::kStrayTilde, 'G', 0}, {K::kStrayTilde, 'x', 2}, {K::kLineEnd, '\r', 5}}},
      {"~#x\r", {{K::kStrayTilde, '#', 0}, {K::kCharacter, 'x', 2}, {K::kLineEnd, '\r', 3}}},
      {"~~41\r",
       {{K::kStrayTilde, '~', 0},
        {K::kCharacter, '4', 2},
        {K::kCharacter, '1', 3},
        {K::kLineEnd, '\r', 4}}},
      {"~4~07\r",
       {{K::kStrayTilde, '~', 0},
        {K::kCharacter, '0', 3},
        {K::kCharacter, '7', 4},
        {K::kLineEnd, '\r', 5}}},
      {"~4\xFF\r", {{K::kStrayTilde, 0xFF, 0}, {K::kLineEnd, '\r', 3}}},
      // A CR as the failing byte ends the line.
      {"~\r", {{K::kStrayTilde, '\r', 0}, {K::kLineEnd, '\r', 1}}},
      {"~4\rx\r", {{K::kStrayTilde, '\r', 0}, {K::kLineEnd, '\r', 2}}},
      {"\r", {{K::kLineEnd, '\r', 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    Pos next = 0;
    EXPECT_EQ(Codes<Reading::kMarkup>(B(c.line), &next), c.codes);
    EXPECT_EQ(next, c.codes.back().pos + 1);
  }
}

TEST(ReadLine, RawAndLiteralReadingsKnowTheirCodesOnly) {
  // Raw: "~" is a character; runs stay runs.
  EXPECT_EQ(Codes<Reading::kRaw>(B("~41\xFF\x02~\r")), (std::vector<Want>{{K::kCharacter, '~', 0},
                                                                          {K::kCharacter, '4', 1},
                                                                          {K::kCharacter, '1', 2},
                                                                          {K::kRun, '~', 3},
                                                                          {K::kLineEnd, '\r', 6}}));
  // Literal: 0xFF is a character; markup stays markup.
  EXPECT_EQ(Codes<Reading::kLiteral>(B("\xFF\x02~41\r")),
            (std::vector<Want>{{K::kCharacter, 0xFF, 0},
                               {K::kCharacter, 0x02, 1},
                               {K::kEscape, 0x41, 2},
                               {K::kLineEnd, '\r', 5}}));
}

TEST(ReadLine, NeverReadsPastTheText) {
  // A text without a line end reads as if CR followed it.
  Pos next = 0;
  EXPECT_EQ(Codes<Reading::kMarkup>(B("ab~4"), &next), (std::vector<Want>{{K::kCharacter, 'a', 0},
                                                                          {K::kCharacter, 'b', 1},
                                                                          {K::kStrayTilde, '\r', 2},
                                                                          {K::kLineEnd, '\r', 4}}));
  EXPECT_EQ(next, 4u);
  EXPECT_EQ(Codes<Reading::kMarkup>(B("\xFF"), &next),
            (std::vector<Want>{{K::kRun, '\r', 0}, {K::kLineEnd, '\r', 3}}));
  EXPECT_EQ(next, 1u);
}

TEST(MarkerAt, TellsMarkersOnlyByTheirThreeBytes) {
  struct Case {
    std::string text;
    uint8_t marker;
  };
  const Case cases[] = {{"~#I", 'I'}, {"~#i", 'i'}, {"~#0", '0'}, {"~#9x", '9'}, {"~#A", 0},
                        {"~#", 0},    {"~I", 0},    {"#I", 0},    {"~~#I", 0}};
  for (const auto& c : cases) {
    const Bytes text = B(c.text);
    EXPECT_EQ(MarkerAt(TextBytes{text}, 0), c.marker) << c.text;
  }
}

// Random lines over the bytes that matter to the format, rules kept or not.
Bytes RandomLine(std::mt19937& rng) {
  static const Bytes kAlphabet = B("~~~##I i09aF4Gx\t\t\xC1\xE6\xFF\xFF\r\x01");
  Bytes line;
  for (int i = std::uniform_int_distribution<int>(0, 40)(rng); i > 0; --i) {
    line.push_back(kAlphabet[std::uniform_int_distribution<size_t>(0, kAlphabet.size() - 1)(rng)]);
  }
  line.push_back(kCR);
  return line;
}

// How many bytes a code covers.
Pos Extent(const Code& c) {
  switch (c.kind) {
    case K::kRun:
    case K::kContentsMarker:
    case K::kChapterMarker:
    case K::kEscape:
      return 3;
    case K::kStrayTilde:
      return c.failing_pos - c.pos + 1;
    default:
      return 1;
  }
}

// Each code's bytes are what the format says that code is.
template <Reading R>
void ExpectCodeMeetsItsDefinition(const TextBytes& t, const Code& c) {
  const uint8_t b = t.At(c.pos);
  switch (c.kind) {
    case K::kCharacter:
    case K::kTab:
      EXPECT_EQ(c.value, b);
      EXPECT_EQ(c.kind == K::kTab, b == kTab);
      EXPECT_NE(b, kCR);
      if (R != Reading::kLiteral) {
        EXPECT_NE(b, kRun);
      }
      if (R != Reading::kRaw) {
        EXPECT_NE(b, kTilde);
      }
      break;
    case K::kRun:
      EXPECT_NE(R, Reading::kLiteral);
      EXPECT_EQ(b, kRun);
      EXPECT_EQ(c.count, t.At(c.pos + 1) ? t.At(c.pos + 1) : 256);
      EXPECT_EQ(c.value, t.At(c.pos + 2));
      break;
    case K::kContentsMarker:
    case K::kChapterMarker:
      EXPECT_NE(R, Reading::kRaw);
      EXPECT_EQ(MarkerAt(t, c.pos), c.value);
      EXPECT_EQ(c.kind == K::kContentsMarker, c.value == 'I' || c.value == 'i');
      break;
    case K::kEscape:
      EXPECT_NE(R, Reading::kRaw);
      EXPECT_EQ(b, kTilde);
      EXPECT_EQ(MarkerAt(t, c.pos), 0);
      EXPECT_EQ(c.value, HexValue(t.At(c.pos + 1)) * 16 + HexValue(t.At(c.pos + 2)));
      break;
    case K::kStrayTilde: {
      EXPECT_NE(R, Reading::kRaw);
      EXPECT_EQ(b, kTilde);
      EXPECT_EQ(MarkerAt(t, c.pos), 0);
      const bool one_digit = HexValue(t.At(c.pos + 1)) >= 0;
      EXPECT_EQ(c.failing_pos, c.pos + (one_digit ? 2 : 1));
      EXPECT_EQ(c.value, t.At(c.failing_pos));
      if (one_digit) {
        EXPECT_LT(HexValue(c.value), 0);
      }
      break;
    }
    case K::kLineEnd:
      EXPECT_EQ(b, kCR);
      break;
  }
}

// The codes cover the line's bytes one after another without a gap, each
// meets its definition, and the one line end comes last; where the line
// keeps the format's three rules, SkipLine finds the same line end.
template <Reading R>
void CheckReading(const Bytes& line) {
  const auto bytes = testdoc::Make({std::string(line.begin(), line.end() - 1)});
  const Document doc(bytes);
  const TextBytes t{doc.Text()};
  std::vector<Code> codes;
  const Pos next = ReadLine<R>(doc, 0, [&](const Code& c) { codes.push_back(c); });
  ASSERT_FALSE(codes.empty());
  Pos at = 0;
  bool keeps_rules = true;
  for (size_t i = 0; i < codes.size(); ++i) {
    const Code& c = codes[i];
    ASSERT_EQ(c.pos, at) << "code " << i;
    ExpectCodeMeetsItsDefinition<R>(t, c);
    ASSERT_EQ(c.kind == K::kLineEnd, i + 1 == codes.size()) << "code " << i;
    if (c.kind == K::kLineEnd) {
      at = c.pos + 1;
      break;
    }
    if (c.kind == K::kStrayTilde && c.value == kCR) {
      at = c.failing_pos;  // the line end follows at the failing CR
      continue;
    }
    if (c.kind == K::kRun && c.value == kCR) keeps_rules = false;
    if (c.kind == K::kRun && c.value == kRun && codes[i + 1].kind == K::kLineEnd)
      keeps_rules = false;
    if (c.kind == K::kStrayTilde && c.value == kRun && R != Reading::kLiteral) keeps_rules = false;
    at = c.pos + Extent(c);
  }
  EXPECT_EQ(next, at);
  if (keeps_rules && R != Reading::kLiteral) {
    EXPECT_EQ(next, SkipLine(doc, 0));
  }
}

TEST(ReadLine, CodesTileTheLineOnRandomLines) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const Bytes line = RandomLine(rng);
    SCOPED_TRACE(testing::PrintToString(std::string(line.begin(), line.end())));
    CheckReading<Reading::kMarkup>(line);
    CheckReading<Reading::kRaw>(line);
    CheckReading<Reading::kLiteral>(line);
  }
}

struct NoScreen : ScreenControl {
  void SetBlink(bool) override {}
  void SetBorder(uint8_t) override {}
};

// The renderer and the decoder on random lines, against what each code
// stands for: a character is one cell or byte, a TAB outside a run
// expands (in the decoder only with bit 7 of the mode), a run is its byte
// count times (a TAB in it expanded on the screen, kept in plain text), a
// stray "~" is "~" and its failing byte, markers and escapes are nothing.
TEST(LineVisitors, GiveWhatEachCodeStandsFor) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    const Bytes line = RandomLine(rng);
    SCOPED_TRACE(testing::PrintToString(std::string(line.begin(), line.end())));
    const auto bytes = testdoc::Make({std::string(line.begin(), line.end() - 1)});
    const Document doc(bytes);

    for (uint8_t mode : {kModeRaw, kModeWriteOut, kModeSearch}) {
      Bytes want;
      auto put = [&](uint8_t b) {
        if (b == kTab && (mode & kModeExpandTabs)) {
          do want.push_back(' ');
          while (want.size() % 8 != 0);
        } else {
          want.push_back(b);
        }
      };
      auto expect = [&](const Code& c) {
        switch (c.kind) {
          case K::kCharacter:
          case K::kTab:
            put(c.value);
            break;
          case K::kRun:
            want.insert(want.end(), c.count, c.value);
            break;
          case K::kStrayTilde:
            want.push_back(kTilde);
            if (c.value != kCR) put(c.value);
            break;
          case K::kLineEnd:
            want.push_back(kCR);
            break;
          default:
            break;
        }
      };
      const Pos want_next =
          mode == kModeRaw ? ReadLine<Reading::kRaw>(doc, 0, expect) : ReadLine(doc, 0, expect);
      Bytes got;
      uint32_t count = 0;
      const Pos got_next = DecodeLine(doc, 0, mode, count, [&](uint8_t b) { got.push_back(b); });
      ASSERT_EQ(got, want) << "mode " << int(mode);
      ASSERT_EQ(count, want.size());
      ASSERT_EQ(got_next, want_next);
    }

    std::vector<uint8_t> cells;
    auto put = [&](uint8_t b) {
      if (b == kTab) {
        do cells.push_back(' ');
        while (cells.size() % 8 != 0);
      } else {
        cells.push_back(b);
      }
    };
    const Pos want_next = ReadLine(doc, 0, [&](const Code& c) {
      switch (c.kind) {
        case K::kCharacter:
        case K::kTab:
          put(c.value);
          break;
        case K::kRun:
          for (unsigned i = 0; i < c.count; ++i) put(c.value);
          break;
        case K::kStrayTilde:
          cells.push_back(kTilde);
          if (c.value != kCR) put(c.value);
          break;
        default:
          break;
      }
    });
    cells.resize(LineBuffer::kCells, ' ');
    RenderState st{0x07, true};
    NoScreen screen;
    LineBuffer buffer;
    ASSERT_EQ(RenderLine(doc, 0, 0, st, screen, buffer), want_next);
    for (size_t k = 0; k < LineBuffer::kCells; ++k)
      ASSERT_EQ(buffer.cells[k].ch, cells[k]) << "cell " << k;
  }
}

}  // namespace
}  // namespace viewer
