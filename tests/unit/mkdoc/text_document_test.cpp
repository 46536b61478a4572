// Shown text to a document: the text's own characters on the screen and in
// write-out's file whatever they hold (header lines, markup, escape
// sequences, overstrike, any bytes), its colours as PC attributes, and the
// fixtures of a coloured git log and an overstruck manual page.
#include "tools/mkdoc/text_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/transliteration.h"
#include "tests/support/escaped.h"
#include "tests/support/random_text.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/line_codes.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"

namespace mkdoc {
namespace {

// Attribute a cell has when the text sets no colour. The cell tables further down spell it as
// 0x70, black on light grey, so a change of the constant has to be carried into them.
constexpr uint8_t kBase = kShownTextAttr;

// A view, not a copy: the characters have to outlive every use of the span.
std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Counts the requests a document makes to the screen instead of obeying them. A shown text may
// make none, whatever its bytes say, so tests compare the count with 0.
struct NoScreen : viewer::ScreenControl {
  int calls = 0;
  void SetBlink(bool) override { ++calls; }
  void SetBorder(uint8_t) override { ++calls; }
};

// A text shown: its document, and each line as the screen shows it (the
// characters up to the last one that is no blank in the text's attribute,
// with their attributes) and as write-out writes it.
struct Shown {
  ShownDocument shown;
  // Trailing blanks in the base attribute are gone from a row, so trailing spaces of a text can be
  // checked only through `written`.
  std::vector<std::vector<pc::Cell>> rows;
  std::vector<std::string> written;
  int screen_calls = 0;

  // One char per cell, holding its code page 437 byte, so an index into this string is also an
  // index into the row. An index past the last row throws.
  std::string Row(size_t i) const {
    std::string s;
    for (const pc::Cell& c : rows.at(i)) s += static_cast<char>(c.ch);
    return s;
  }
};

// Takes the text through both outputs: each line is rendered to cells in order, then the whole
// document is decoded once more in write-out mode. It also checks for every caller that the
// document is well formed and that no line leaves a colour behind.
Shown Show(std::string_view text, const TextDefaults& defaults = {"TEXT.TXT", "text"}) {
  Shown r;
  r.shown = OpenShownDocument(Bytes(text), "text", defaults);
  EXPECT_TRUE(viewer::HoldsItsLines(r.shown.bytes));
  const viewer::Document doc(r.shown.bytes);
  viewer::RenderState state;
  // Rendering starts in the text's own attribute; from here on the state passes from line to line
  // and is not reset.
  state.attr = kBase;
  NoScreen screen;
  viewer::LineBuffer buffer;
  viewer::Pos p = 0;
  for (uint16_t i = 0; i < doc.LineCount(); ++i) {
    // The result is the position where the next line starts, so the lines have to be rendered in
    // order from 0.
    p = viewer::RenderLine(doc, p, i, state, screen, buffer);
    // Every line ends in the text's attribute, whatever it set.
    EXPECT_EQ(state.attr, kBase) << "line " << i;
    // A cell is trimmed only when both character and attribute are blank, so a space on a coloured
    // background stays in the row.
    size_t end = viewer::LineBuffer::kCells;
    while (end > 0 && buffer.cells[end - 1] == pc::Cell{0x20, kBase}) --end;
    r.rows.emplace_back(buffer.cells, buffer.cells + end);
  }
  r.screen_calls = screen.calls;
  std::string line;
  viewer::DecodeDocument(
      doc, viewer::kModeWriteOut, [&](uint8_t b) { line += static_cast<char>(b); },
      [&] {
        // The decoder hands over the line's CR before it reports the line's end, hence the one
        // byte cut off here.
        r.written.push_back(line.substr(0, line.size() - 1));  // without its CR
        line.clear();
        return true;
      });
  return r;
}

// ---- only text

TEST(ShownText, AHeaderIsText) {
  // A text that reads as a document source with a header: never one here.
  const Shown r = Show("file: MAKEFILE\ntitle: x\n---\nbody\n", {"NOTES.TXT", "notes"});
  // The name and title must come from the defaults given to Show, not from the "file:" and
  // "title:" lines in the text.
  const viewer::DocumentHeader h = viewer::Document(r.shown.bytes).Header();
  EXPECT_EQ(std::string(h.file_name.begin(), h.file_name.end()),
            std::string("NOTES.TXT\0\0\0", 12));
  EXPECT_NE(std::string(h.title.begin(), h.title.end()).find("notes"), std::string::npos);
  EXPECT_EQ(h.start_attr, kBase);
  // Four lines, each ended by LF: the last LF opens no fifth line.
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.Row(0), "file: MAKEFILE");
  EXPECT_EQ(r.Row(2), "---");
  EXPECT_EQ(r.written[0], "file: MAKEFILE");
}

// Lines full of tildes in the places where a source would have colour escapes, contents entries
// and chapter marks. Each must come back unchanged and colourless; a "~07" taken as an escape
// would give cells of 0x07.
TEST(ShownText, MarkupShowsAsWritten) {
  const std::string_view lines[] = {
      "~07 a colour",
      "~#I a contents entry",
      "~#3 a chapter",
      "~#i~#0~#9",
      "in the middle ~70 and ~1f and ~#5",
      "~",
      "~~",
      "~~~~~~~~~",
      "a~0x b~0",
      "~\t~ tab",
      "\t\t\t\t\tfive tabs",
      "#I ~ #3",
  };
  std::string text;
  for (std::string_view l : lines) (text += l) += '\n';
  const Shown r = Show(text);
  ASSERT_EQ(r.rows.size(), std::size(lines));
  for (size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_EQ(r.written[i], lines[i]);
    // On the screen a tab becomes blanks, so only lines without tabs look there as they were
    // written. Write-out gives the tab itself back, which the check above covers for all lines.
    if (lines[i].find('\t') == std::string_view::npos) {
      EXPECT_EQ(r.Row(i), lines[i]);
    }
    for (const pc::Cell& c : r.rows[i]) EXPECT_EQ(c.attr, kBase);
  }
  EXPECT_EQ(r.screen_calls, 0);
}

TEST(ShownText, RunsOfEveryLength) {
  // The lengths lie on both sides of 256, because a count kept in one byte ends at 255. The four
  // characters are a plain one, the one that begins markup, the tab and the blank.
  for (const size_t n : {3u, 4u, 255u, 256u, 257u, 259u, 260u, 1000u}) {
    for (const char c : {'a', '~', '\t', ' '}) {
      const std::string line(n, c);
      // The bar keeps the run away from the line's end, so a run of blanks there is not a trailing
      // one.
      const Shown r = Show(line + "|\n");
      EXPECT_EQ(r.written.at(0), line + "|") << n << " of " << c;
    }
  }
}

// ---- colours and overstrike

struct CellCase {
  std::string_view line;
  std::string_view chars;  // the row
  // One attribute for each cell of the row: the low four bits are the foreground, the next three
  // the background.
  std::vector<uint8_t> attrs;
};

void ExpectCells(const std::vector<CellCase>& cases) {
  for (const CellCase& c : cases) {
    SCOPED_TRACE(test::Escaped(c.line));
    const Shown r = Show(std::string(c.line) + "\n");
    ASSERT_EQ(r.rows.size(), 1u);
    // Both sides are escaped so that control and high bytes can be read in a failure message.
    EXPECT_EQ(test::Escaped(r.Row(0)), test::Escaped(c.chars));
    std::vector<uint8_t> attrs;
    for (const pc::Cell& cell : r.rows[0]) attrs.push_back(cell.attr);
    EXPECT_EQ(attrs, c.attrs);
    EXPECT_EQ(r.screen_calls, 0);
  }
}

// Terminals and the PC number colours differently: red is 1 in SGR and 4 in an attribute, so "31"
// on the base gives 0x74. Bold adds 8 to the foreground: "1;32;44" is green 2 plus 8 on blue 1,
// 0x1A. A bright background loses its brightness (101 gives 4, not C), as the top bit can mean
// blinking. Where foreground and background would be equal, the foreground gets the 8 too, so
// "34;44" gives 0x19 and not 0x11.
TEST(ShownText, SgrColoursBecomeAttributes) {
  ExpectCells({
      {"\e[31mr\e[0mn", "rn", {0x74, 0x70}},
      {"\e[1mb\e[22mn", "bn", {0x78, 0x70}},
      {"\e[1;32;44mx\e[mn", "xn", {0x1A, 0x70}},
      {"\e[33mx\e[39my", "xy", {0x76, 0x70}},
      {"\e[41mx\e[49my", "xy", {0x40, 0x70}},
      {"\e[91mx\e[101my", "xy", {0x7C, 0x4C}},
      {"\e[38;5;196mx\e[38;5;4my\e[38;5;240mz\e[38;5;9mw", "xyzw", {0x74, 0x71, 0x78, 0x7C}},
      {"\e[38;2;0;0;170mx\e[38:2::255:255:85my\e[38:2:0:170:0mz", "xyz", {0x71, 0x7E, 0x72}},
      {"\e[48;5;21mx\e[48;2;170;0;0;1my", "xy", {0x10, 0x48}},
      {"\e[7mx\e[27my", "xy", {0x07, 0x70}},
      {"\e[4mu\e[24mn", "un", {0x71, 0x70}},
      {"\e[30;40mx\e[34;44my\e[32;42mz", "xyz", {0x08, 0x19, 0x2A}},
      {"\e[1;31m", "", {}},
  });
}

TEST(ShownText, OtherEscapeSequencesAreDropped) {
  // Cursor movements, titles, links and device strings vanish with their contents, whether BEL or
  // ESC backslash ends them. C2 9B and C2 9D are the one-character forms of "ESC [" and "ESC ]" in
  // UTF-8, and "31m" after the first still colours. A sequence the line's end cuts short leaves
  // nothing, while a control byte inside one leaves the glyph 0xA8.
  ExpectCells({
      {"\e[2Jx\e[Hy\e[?25lz", "xyz", {0x70, 0x70, 0x70}},
      {"\e]8;;http://example.org\e\\link\e]8;;\e\\", "link", {0x70, 0x70, 0x70, 0x70}},
      {"\e]0;title\ax", "x", {0x70}},
      {"\e(Bx\e7y\e=", "xy", {0x70, 0x70}},
      {"\ePq#0;2;0;0;0\e\\x", "x", {0x70}},
      {"\xC2\x9B"
       "31mx\xC2\x9D"
       "0;t\a.",
       "x.",
       {0x74, 0x74}},
      {"x\e", "x", {0x70}},
      {"\e[31;", "", {}},
      {"\e[3\x01x", "\xA8x", {0x70, 0x70}},
  });
}

TEST(ShownText, OverstrikeBecomesAttributes) {
  // A character struck over itself is bold (0x78), one struck with an underscore in either order
  // is underlined (0x71), and both together give 0x79. Of two different characters the later one
  // stays, in the base attribute. A backspace at the line's start has nothing to go back over and
  // is dropped. The last case needs "e" and its combining accent to count as one character, the
  // single byte 0x82.
  ExpectCells({
      {"N\bNA\bAM\bME\bE", "NAME", {0x78, 0x78, 0x78, 0x78}},
      {"_\bu_\bn", "un", {0x71, 0x71}},
      {"u\b_", "u", {0x71}},
      {"_\bx\bx", "x", {0x79}},
      {"a\bb", "b", {0x70}},
      {"ab\b\bcd", "cd", {0x70, 0x70}},
      {"\bx", "x", {0x70}},
      // UTF-8 overstruck as groff writes it for a terminal.
      {"\xE2\x80\x90\b\xE2\x80\x90", "-", {0x78}},
      {"e\xCC\x81\be\xCC\x81", "\x82", {0x78}},
  });
}

// Show requires each line to end in the base, so the second line can only be red if the document
// sets red again at its start.
TEST(ShownText, ColoursCarryToTheNextLineAndEachLineEndsInTheBase) {
  const Shown r = Show("\e[31mred\nstill red\e[0m plain\nplain\n");
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1][0].attr, 0x74);
  EXPECT_EQ(r.rows[1].back().attr, 0x70);
  for (const pc::Cell& c : r.rows[2]) EXPECT_EQ(c.attr, 0x70);
  EXPECT_EQ(r.written[1], "still red plain");
}

// ---- any bytes

TEST(ShownText, AnyBytesGiveAValidDocumentOfGlyphs) {
  test::RandomText random(26);
  std::string alphabet;
  for (int b = 1; b < 256; ++b) alphabet += static_cast<char>(b);
  // Added again so that escape sequences, markup and backspaces come up far more often than an
  // even choice among 255 bytes would bring them.
  alphabet += "\e\e\e[[[;;;mmm~~~##\b\b";
  for (int round = 0; round < 300; ++round) {
    const std::string text = random.Line(alphabet, random.Below(400));
    SCOPED_TRACE(test::Escaped(text));
    const ShownDocument shown = OpenShownDocument(Bytes(text), "text", {"T.TXT", ""});
    ASSERT_TRUE(viewer::HoldsItsLines(shown.bytes));
    const viewer::Document doc(shown.bytes);
    viewer::Pos p = 0;
    for (uint16_t i = 0; i < doc.LineCount(); ++i) {
      // Looks at the codes themselves rather than at cells, because a wrong code could still
      // happen to look right on the screen.
      p = viewer::ReadLine(doc, p, [&](const viewer::Code& c) {
        // No tilde of the text may turn into markup or be left standing as a stray one; it has to
        // arrive as a character.
        EXPECT_NE(c.kind, viewer::CodeKind::kContentsMarker);
        EXPECT_NE(c.kind, viewer::CodeKind::kChapterMarker);
        EXPECT_NE(c.kind, viewer::CodeKind::kStrayTilde);
        if (c.kind == viewer::CodeKind::kEscape) {
          // Black on black, blue on blue and green on green never occur as colours; the colour
          // table above expects 0x08, 0x19 and 0x2A for them.
          EXPECT_TRUE(c.value != 0x00 && c.value != 0x11 && c.value != 0x22);
        }
        if (c.kind == viewer::CodeKind::kCharacter || c.kind == viewer::CodeKind::kRun) {
          // These values have a meaning of their own in a line, so as glyphs they would end it or
          // begin a run.
          EXPECT_TRUE(c.value != 0x00 && c.value != viewer::kCR && c.value != viewer::kRun);
        }
      });
    }
  }
}

TEST(ShownText, PlainUtf8IsWrittenAsTheTableConvertsIt) {
  // Without escape sequences and backspaces, a line is its conversion by
  // the one table, character for character.
  test::RandomText random(437);
  // Chosen to form new things when they meet: "~" before "07", "#" or "I" spells markup. Among the
  // others are characters the code page lacks, an accent that has to be combined, and bytes that
  // are no valid UTF-8.
  const std::string_view pieces[] = {"a",
                                     "~",
                                     "#",
                                     "I",
                                     "3",
                                     "07",
                                     "\t",
                                     " ",
                                     "\xC3\xA9",
                                     "e\xCC\x81",
                                     "\xE2\x82\xAC",
                                     "\xE2\x80\x9E",
                                     "\xE4\xB8\xAD",
                                     "\xF0\x9F\x98\x80",
                                     "\xFF",
                                     "\xC3",
                                     "\xE2\x80\xA6"};
  for (int round = 0; round < 300; ++round) {
    std::string line;
    for (uint32_t n = random.Below(60); n > 0; --n) line += pieces[random.Below(std::size(pieces))];
    SCOPED_TRACE(test::Escaped(line));
    const Shown r = Show(line + "\n");
    EXPECT_EQ(test::Escaped(r.written.at(0)), test::Escaped(pc::Utf8LineToCp437(line).bytes));
    // Characters the code page lacks are counted as the converter counts them, so the total can be
    // compared directly.
    EXPECT_EQ(r.shown.unknown, pc::Utf8LineToCp437(line).unknown);
  }
}

TEST(ShownText, LongLinesAreCutAndCounted) {
  std::string text = std::string(10 << 20, 'x') + "\n";  // a 10 MB line
  // The alternating pairs "~c" and "ab" hold no repeated character, so this line of 140000
  // characters cannot shrink as the line of x's can. That is why its lower bound below is the
  // smaller one.
  for (int i = 0; i < 70000; ++i) text += i % 2 ? "ab" : "~c";
  text += "\nshort\n";
  const Shown r = Show(text);
  // The short last line is not counted as cut and, as checked below, arrives whole after the two
  // long ones.
  EXPECT_EQ(r.shown.lines_cut, 2u);
  ASSERT_EQ(r.written.size(), 3u);
  EXPECT_GT(r.written[0].size(), 60000u);
  EXPECT_EQ(r.written[0].find_first_not_of('x'), std::string::npos);
  EXPECT_GT(r.written[1].size(), 20000u);
  // The offset skips the x's and their LF. What remains of the line must be an exact beginning of
  // it, with nothing lost in the middle.
  EXPECT_EQ(r.written[1], text.substr((10 << 20) + 1, r.written[1].size()));
  EXPECT_EQ(r.written[2], "short");
}

TEST(ShownText, LinesBeyondTheCountAreLeftOut) {
  std::string text;
  // With the unfinished last line the text has 65538 lines. 65535, the largest 16-bit number, are
  // kept and 3 are left out.
  for (int i = 0; i < 65537; ++i) text += "l\n";
  text += "last without LF";
  const ShownDocument shown = EncodeShownText(Bytes(text), {"T.TXT", ""});
  EXPECT_EQ(viewer::Document(shown.bytes).LineCount(), 65535);
  EXPECT_EQ(shown.lines_left_out, 3u);
  // CR LF is a single line end, and an empty text has no line at all, not one empty line.
  EXPECT_EQ(EncodeShownText(Bytes("a\r\nb"), {}).lines_left_out, 0u);
  EXPECT_EQ(viewer::Document(EncodeShownText(Bytes("a\r\nb"), {}).bytes).LineCount(), 2);
  EXPECT_EQ(viewer::Document(EncodeShownText(Bytes(""), {}).bytes).LineCount(), 0);
}

TEST(ShownText, TheLinesStreamAsTheWholeTextDoes) {
  const std::string text = "one\n\e[31mtwo\nthr~07ee\n";
  const ShownDocument whole = EncodeShownText(Bytes(text), {"T.TXT", "t"});
  std::vector<uint8_t> doc = ShownTextHead({"T.TXT", "t"});
  // One object for all the lines, since it carries the colour: the red set in "two" still holds in
  // "thr~07ee".
  ShownTextLines lines;
  // Lines are appended without their LF, after the head and before the end, which takes their
  // number.
  for (std::string_view l : {"one", "\e[31mtwo", "thr~07ee"}) lines.Append(Bytes(l), doc);
  EndShownText(doc, 3);
  EXPECT_EQ(doc, whole.bytes);
}

// ---- fixtures

std::string Fixture(const std::string& name) {
  // Read in binary mode so that no line end or control byte is changed on the way.
  std::ifstream in(std::string(SHOWN_TEXT_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected write-out of a plain fixture: each line converted to code page 437. Like a shown
// text, getline makes no extra line of a final LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(pc::Utf8LineToCp437(l).bytes);
  return out;
}

TEST(ShownText, ColouredGitLog) {
  const Shown r = Show(Fixture("git_log.ansi"));
  EXPECT_EQ(r.written, Lines(Fixture("git_log.txt")));
  // "commit" in yellow (the PC's brown), the added and removed counts in
  // green and red.
  ASSERT_FALSE(r.rows.empty());
  EXPECT_EQ(r.Row(0).substr(0, 7), "commit ");
  EXPECT_EQ(r.rows[0][0].attr, 0x76);
  // Any row will do, so the test does not depend on where the counts stand in the log.
  bool green = false, red = false;
  for (const auto& row : r.rows) {
    for (const pc::Cell& c : row) {
      green |= c.ch == '+' && c.attr == 0x72;
      red |= c.ch == '-' && c.attr == 0x74;
    }
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(red);
}

TEST(ShownText, OverstruckManualPage) {
  const Shown r = Show(Fixture("mkdoc_man.overstrike"));
  EXPECT_EQ(r.written, Lines(Fixture("mkdoc_man.txt")));
  size_t name = 0;
  while (name < r.rows.size() && r.Row(name) != "NAME") ++name;
  // Without this check a page lacking the heading would index past the last row.
  ASSERT_LT(name, r.rows.size());
  for (const pc::Cell& c : r.rows[name]) EXPECT_EQ(c.attr, 0x78);
  // The synopsis: "mkdoc" bold, "SOURCE" underlined.
  size_t synopsis = name;
  // The search goes on from the heading, so an earlier mention of the command cannot be taken for
  // the synopsis.
  while (synopsis < r.rows.size() && r.Row(synopsis).find("mkdoc encode") == std::string::npos)
    ++synopsis;
  ASSERT_LT(synopsis, r.rows.size());
  const std::string row = r.Row(synopsis);
  EXPECT_EQ(r.rows[synopsis][row.find("mkdoc")].attr, 0x78);
  EXPECT_EQ(r.rows[synopsis][row.find("SOURCE")].attr, 0x71);
}

// The write-out name of a shown text: a name write-out can make, never a
// device DOS reserves (in any letter case, with any extension) and never
// one a command line reads as an option.
TEST(DosFormOfName, IsANameWriteOutCanMake) {
  // Letters become capitals, and a blank, "*" or "?" each become "_", as does a dash in front, but
  // only the first one. A device name gets "_" after its stem, so "con.txt" becomes "CON_.TXT",
  // while "console" and "com10" merely begin like one and stay. A name with nothing before its dot
  // gives an empty result.
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"notes.md", "NOTES.MD"},   {"a b*?.txt", "A_B__.TXT"},
      {"Makefile", "MAKEFILE"},   {"con.txt", "CON_.TXT"},
      {"aux.c", "AUX_.C"},        {"NUL", "NUL_"},
      {"Com9.h", "COM9_.H"},      {"lpt1", "LPT1_"},
      {"clock$.x", "CLOCK$_.X"},  {"-rf.txt", "_RF.TXT"},
      {"--help", "_-HELP"},       {"console.txt", "CONSOLE.TXT"},
      {"com10.txt", "COM10.TXT"}, {".bashrc", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DosFormOfName(c.host), c.dos) << c.host;
}

}  // namespace
}  // namespace mkdoc
