#include "tools/mkdoc/encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "mkdoc_test_util.h"
#include "tools/mkdoc/figures.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"

namespace mkdoc {
namespace {

using namespace mkdoc_test;
using test::Escaped;

TEST(EncodeLineTest, CompressesRunsOfFourOrMore) {
  struct Case {
    Bytes line, codes;
  };
  const std::vector<Case> cases = {
      {B(""), B("")},
      {B("abc"), B("abc")},
      {B("xxx"), B("xxx")},
      {B("xxxx"), RunCode(4, 'x')},
      {B("a    b"), B("a") + RunCode(4, ' ') + B("b")},
      {B("Ende  ") + Repeat(' ', 60), B("Ende") + RunCode(62, ' ')},
      {Repeat(0xC4, 13), RunCode(13, 0xC4)},  // count byte 13 stays inside the line
      {Repeat('-', 256), RunCode(256, '-')},
      {Repeat('-', 257), RunCode(256, '-') + B("-")},
      {Repeat('-', 259), RunCode(256, '-') + B("---")},
      {Repeat('-', 260), RunCode(256, '-') + RunCode(4, '-')},
      {Repeat('-', 600), RunCode(256, '-') + RunCode(256, '-') + RunCode(88, '-')},
      // Never a run of "~" or of TAB.
      {B("~~~~~07"), B("~~~~~07")},
      {B("~~~~~~~~"), B("~~~~~~~~")},
      {B("\t\t\t\t\t"), B("\t\t\t\t\t")},
      // No run begins at a byte an escape would take: the byte after a lone
      // "~", after "~" and a hex digit, or inside an escape or marker.
      {B("~    x"), B("~    x")},
      {B("~     x"), B("~ ") + RunCode(4, ' ') + B("x")},
      {B("~4    "), B("~4    ")},
      {B("~4     "), B("~4 ") + RunCode(4, ' ')},
      {B("~0000000"), B("~00") + RunCode(5, '0')},
      {B("~#IIIII"), B("~#I") + RunCode(4, 'I')},
      {B("~~    "), B("~~") + RunCode(4, ' ')},
      {B("~#    "), B("~#") + RunCode(4, ' ')},
      {B("~4~07    "), B("~4~07") + RunCode(4, ' ')},
      // 0xFF, the no-break space, is always a run.
      {Bytes{'a', FF, 'b'}, B("a") + RunCode(1, FF) + B("b")},
      {Bytes{'a', FF, FF, 'b'}, B("a") + RunCode(2, FF) + B("b")},
      {B("a") + Repeat(FF, 300) + B("b"), B("a") + RunCode(256, FF) + RunCode(44, FF) + B("b")},
      {Bytes{'~', '~', FF, 'x'}, B("~~") + RunCode(1, FF) + B("x")},
      {Bytes{'~', 'G', FF, 'x'}, B("~G") + RunCode(1, FF) + B("x")},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeLine(c.line), c.codes) << Escaped(c.line);
}

TEST(EncodeLineTest, RefusesWhatNoEncodingKeepsRightWith) {
  struct Case {
    Bytes line;
    uint32_t column;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {Bytes{'a', 'b', FF}, 3, "cannot end with a no-break space"},
      {Bytes{'a', 'b', FF, FF, FF}, 3, "cannot end with a no-break space"},
      {Bytes{FF}, 1, "cannot end with a no-break space"},
      {Bytes{'~', FF, 'x'}, 2, "right after a \"~\""},
      {Bytes{'x', '~', '4', FF, 'x'}, 4, "after \"~\" and a hex digit"},
      {Bytes{'a', 0x0D, 'b'}, 2, "0x0D"},
  };
  for (const Case& c : cases) {
    try {
      EncodeLine(c.line);
      ADD_FAILURE() << "no error for " << Escaped(c.line);
    } catch (const LineEncodeError& e) {
      EXPECT_EQ(e.column(), c.column) << Escaped(c.line);
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
          << Escaped(c.line) << ": " << e.what();
    }
  }
}

Source MakeSource(std::vector<Bytes> lines) {
  Source s;
  s.file = "doc.txt";
  s.settings = DocumentSettings::Defaults();
  uint32_t number = 1;
  for (auto& l : lines) s.lines.push_back({number++, std::move(l)});
  return s;
}

TEST(EncodeDocumentTest, HeaderLinesPaddingAndEndOfImageWords) {
  Source s = MakeSource({B("~#IEins"), B(""), B("Zwei        Ende")});
  s.settings.start_attr = 0x07;
  s.settings.title.fill('T');
  const Bytes doc = EncodeDocument(s);

  const Bytes text = B("~#IEins\r\rZwei") + RunCode(8, ' ') + B("Ende\r") + Repeat(0x0D, 25);
  ASSERT_EQ(doc.size(), 182 + text.size());
  EXPECT_EQ(Bytes(doc.begin() + 182, doc.end()), text);

  const viewer::Document d(doc);
  const viewer::DocumentHeader& h = d.Header();
  EXPECT_EQ(h.eoi_paragraphs, doc.size() / 16);
  EXPECT_EQ(h.eoi_bytes, doc.size() % 16);
  EXPECT_EQ(h.start_attr, 0x07);
  EXPECT_EQ(Bytes(h.status.begin(), h.status.end()), B(kDefaultStatus));
  EXPECT_EQ(Bytes(h.file_name.begin(), h.file_name.end()), B("HANDBUCH.TXT"));
  EXPECT_EQ(h.name_end, 0);
  EXPECT_EQ(h.bar_attr, 0x1F);
  EXPECT_EQ(h.contents_attr, 0x30);
  EXPECT_EQ(h.selection_attr, 0x70);
  EXPECT_EQ(Bytes(h.title.begin(), h.title.end()), Repeat('T', 80));
  EXPECT_EQ(h.line_count, 3);
}

TEST(EncodeDocumentTest, NoLinesIsPaddingOnly) {
  const Bytes doc = EncodeDocument(MakeSource({}));
  ASSERT_EQ(doc.size(), 182u + 25u);
  const viewer::Document d(doc);
  EXPECT_EQ(d.LineCount(), 0);
  EXPECT_EQ(d.Header().eoi_paragraphs, 207 / 16);
  EXPECT_EQ(d.Header().eoi_bytes, 207 % 16);
  EXPECT_TRUE(CheckStructure(d).ok);
}

TEST(EncodeDocumentTest, ALineWithoutEncodingNamesFileLineAndColumn) {
  Source s = MakeSource({B("gut"), Bytes{'E', 'n', 'd', 'e', FF}});
  s.lines[1].number = 7;
  try {
    EncodeDocument(s);
    FAIL() << "no error";
  } catch (const SourceError& e) {
    EXPECT_EQ(e.file(), "doc.txt");
    EXPECT_EQ(e.line(), 7u);
    EXPECT_EQ(e.column(), 5u);
  }
}

TEST(EncodeDocumentTest, EndOfImageWordsHoldAtMostTheirLargestLength) {
  // 17 lines of 65,000 bytes that have no runs: over 1 MB in all.
  Bytes line;
  for (int i = 0; i < 65000; ++i) line.push_back(i % 2 ? 'a' : 'b');
  std::vector<Bytes> lines(17, line);
  const Bytes doc = EncodeDocument(MakeSource(lines));
  EXPECT_EQ(doc.size(), 182u + 17u * 65001u + 25u);
  EXPECT_EQ(doc[viewer::kOffEoiBytes], 0x0F);
  EXPECT_EQ(doc[viewer::kOffEoiBytes + 1], 0x00);
  EXPECT_EQ(doc[viewer::kOffEoiParagraphs], 0xFF);
  EXPECT_EQ(doc[viewer::kOffEoiParagraphs + 1], 0xFF);
}

// ---------------------------------------------------------------------------
// The encoded line reads as the source line read literally. The literal
// reading is the viewer's own decoder on the run-free line, with each 0xFF
// (which would begin a run) replaced by 0xFE, which reads the same way as an
// ordinary character: neither a hex digit, nor a marker byte, nor "~".

constexpr uint8_t kStandIn = 0xFE;

class NoScreen : public viewer::ScreenControl {
 public:
  void SetBlink(bool on) override { calls += on ? "B" : "b"; }
  void SetBorder(uint8_t colour) override { calls += "R" + std::to_string(colour); }
  std::string calls;
};

struct Reading {
  std::array<Bytes, 3> decoded;  // modes 0, 0x54, 0xFF
  std::vector<pc::Cell> cells;
  uint8_t attr = 0;
  std::string screen;
  viewer::Pos next = 0;
};

Reading Read(const Bytes& codes, bool stand_in) {
  const Bytes bytes = testdoc::MakeFromBytes({codes}, {.padding = 25, .line_count = 1});
  const viewer::Document doc(bytes);
  Reading r;
  const uint8_t modes[3] = {0x00, 0x54, 0xFF};
  for (int m = 0; m < 3; ++m) {
    uint32_t count = 0;
    r.next = viewer::DecodeLine(doc, 0, modes[m], count, [&](uint8_t b) {
      r.decoded[m].push_back(stand_in && b == kStandIn ? FF : b);
    });
  }
  viewer::RenderState state{0x70, false};
  NoScreen screen;
  viewer::LineBuffer buffer;
  viewer::RenderLine(doc, 0, 0, state, screen, buffer);
  for (const pc::Cell& c : buffer.cells) {
    r.cells.push_back(stand_in && c.ch == kStandIn ? pc::Cell{FF, c.attr} : c);
  }
  r.attr = state.attr;
  r.screen = screen.calls;
  return r;
}

// How many bytes of a literal line's tail are 0xFF.
size_t TrailingFF(const Bytes& line) {
  size_t n = 0;
  while (n < line.size() && line[line.size() - 1 - n] == FF) ++n;
  return n;
}

bool HasRunOf(const Bytes& codes, uint8_t c) {
  for (size_t i = 0; i < codes.size();) {
    if (codes[i] == FF) {
      if (codes[i + 2] == c) return true;
      i += 3;
    } else {
      ++i;
    }
  }
  return false;
}

TEST(EncodeLineTest, EncodedLinesReadAsTheLiteralSourceLine) {
  // Bytes that tempt the encoder: the escape and marker bytes, hex digits
  // of both kinds (0xC1, 0xE1 are hex digits too), blanks, TAB and 0xFF.
  const Bytes alphabet = {'~', '~', '#', 'I', 'i',  '0', '4', '7',  'a',  'F',  'G', 'x',
                          ' ', ' ', ' ', '-', '\t', FF,  FF,  0xC1, 0xE1, 0xC4, '='};
  std::mt19937 rng(20240611);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int encoded = 0, refused = 0;
  for (int round = 0; round < 4000; ++round) {
    Bytes line;
    for (size_t segments = pick(8); segments > 0; --segments) {
      const uint8_t c = alphabet[pick(alphabet.size())];
      const size_t repeat = pick(10) == 0 ? 250 + pick(20) : 1 + pick(pick(2) ? 3 : 9);
      line.insert(line.end(), repeat, c);
    }
    Bytes codes;
    try {
      codes = EncodeLine(line);
    } catch (const LineEncodeError& e) {
      // Only a no-break space may be refused: one that ends the line, or
      // one an escape would read.
      ++refused;
      const size_t i = e.column() - 1;
      ASSERT_LT(i, line.size()) << Escaped(line);
      ASSERT_EQ(line[i], FF) << Escaped(line);
      const bool at_end = TrailingFF(line) == line.size() - i;
      const bool after_tilde = i >= 1 && line[i - 1] == '~';
      const bool after_digit = i >= 2 && line[i - 2] == '~' && viewer::HexValue(line[i - 1]) >= 0;
      EXPECT_TRUE(at_end || after_tilde || after_digit) << Escaped(line);
      continue;
    }
    ++encoded;
    Bytes literal = line;
    for (uint8_t& b : literal) b = b == FF ? kStandIn : b;
    const Reading want = Read(literal, true);
    const Reading got = Read(codes, false);
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(got.decoded[m], want.decoded[m]) << "mode " << m << ": " << Escaped(line);
    EXPECT_EQ(got.cells, want.cells) << Escaped(line);
    EXPECT_EQ(got.attr, want.attr) << Escaped(line);
    EXPECT_EQ(got.screen, want.screen) << Escaped(line);
    // Every reader and SkipLine end the line at its CR.
    const Bytes doc_bytes = testdoc::MakeFromBytes({codes}, {.padding = 25, .line_count = 1});
    const viewer::Document doc(doc_bytes);
    EXPECT_EQ(got.next, codes.size() + 1) << Escaped(line);
    EXPECT_EQ(viewer::SkipLine(doc, 0), codes.size() + 1) << Escaped(line);
    EXPECT_TRUE(CheckRules(doc).Hold()) << Escaped(line);
    // Six equal bytes always make a run: an escape takes at most two of them.
    for (size_t i = 0; i + 6 <= line.size(); ++i) {
      const uint8_t c = line[i];
      if (c == '~' || c == '\t' ||
          !std::all_of(line.begin() + i, line.begin() + i + 6, [&](uint8_t b) { return b == c; })) {
        continue;
      }
      EXPECT_TRUE(HasRunOf(codes, c)) << Escaped(line);
      break;
    }
  }
  EXPECT_GT(encoded, 3000);
  EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace mkdoc
