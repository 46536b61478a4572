/*
 * Feeds a Presenter with screens the tests build and checks the bytes it would send to a terminal.
 * A test fills a Screen, passes frame() to Present and collects the result with TakeOutput, which
 * is compared as it stands or split by Parse into control sequences and visible text. The
 * presenter remembers what it drew last, so many tests present once, drop that output and look
 * only at what a second frame adds. Tables cover the functions beside it: attribute codes, nearest
 * colours, palette choice, settings and locale. Terminals are the built-in xterm or a short list
 * of capabilities given to Describing.
 */
#include "platform/terminal/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/terminal/terminfo.h"
#include "tests/support/escaped.h"

namespace terminal {
namespace {

using test::Escaped;

// A screen the test owns, handed to the presenter as frames.
struct Screen {
  int rows;
  int cols;
  // Stored row by row without gaps, so the size must stay rows * cols.
  std::vector<pc::Cell> cells;
  int cursor_row = 0;
  int cursor_col = 0;
  // What attribute bit 7 means: true makes the cell blink, false brightens its background.
  bool blink = true;
  bool mono = false;

  // All cells start as spaces in attribute 0x07, grey on black, so a test sets only what it cares
  // about.
  Screen(int r, int c)
      : rows(r), cols(c), cells(static_cast<size_t>(r) * c, pc::Cell{0x20, 0x07}) {}
  // Row and column count from 0 and must lie inside the screen: on 80 columns at(10, 40) is index
  // 840.
  pc::Cell& at(int r, int c) { return cells[static_cast<size_t>(r) * cols + c]; }
  pc::Frame frame() const {
    return pc::Frame{.cells = cells,
                     .rows = rows,
                     .cols = cols,
                     .cursor_row = cursor_row,
                     .cursor_col = cursor_col,
                     .blink = blink,
                     .mono = mono};
  }
};

// Makes a terminal that has exactly the listed capabilities. The lambda keeps its own copy of the
// list, so the lookup stays valid after this function returns. A name that is not listed gives
// nullopt, which stands for a missing capability.
Terminfo Describing(std::vector<std::pair<std::string, std::string>> caps) {
  return Terminfo([caps](std::string_view name) -> std::optional<std::string> {
    for (const auto& [n, v] : caps) {
      if (n == name) return v;
    }
    return std::nullopt;
  });
}

// The output split into our control sequences and the text between them.
struct Parsed {
  std::vector<std::string> sequences;
  std::string text;  // what shows, in output order
  bool ok = true;    // every ESC starts a sequence of the forms we send
};

// Walks the output once, with i at the start of the next item. An ESC [ that ends before its final
// byte, or an ESC followed by anything but [ or (, stops the walk with ok false and keeps what was
// gathered up to there, so a test should look at ok before it trusts the text.
Parsed Parse(const std::string& out) {
  Parsed p;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\x1b') {
      size_t j = i + 1;
      if (j < out.size() && out[j] == '[') {
        ++j;
        // Parameter and intermediate bytes lie between 0x20 and 0x3F, and the first byte outside
        // that range ends the sequence. In ESC [ 1 ; 1 H the loop passes 1;1 and stops at H.
        while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x20 &&
               static_cast<unsigned char>(out[j]) <= 0x3F) {
          ++j;
        }
        if (j >= out.size()) {
          p.ok = false;
          break;
        }
        ++j;  // final byte
      } else if (j < out.size() && out[j] == '(') {
        // A character set selection has three bytes, such as ESC ( B. With j on the parenthesis,
        // two steps lead past the letter.
        j += 2;
      } else {
        p.ok = false;
        break;
      }
      p.sequences.push_back(out.substr(i, j - i));
      i = j;
    } else if (out[i] == '\a' || out[i] == '\r' || out[i] == '\n') {
      p.sequences.push_back(std::string(1, out[i]));  // the bell, and relative cursor moves
      ++i;
    } else {
      // Text is collected in bytes, not cells: a line-drawing glyph in UTF-8 adds three.
      p.text.push_back(out[i++]);
    }
  }
  return p;
}

// Counts the attribute codes, ESC [ up to a final m. The size test comes first because the bell
// and the line moves are entries of one byte, which have no s[1].
int CountSgr(const Parsed& p) {
  int n = 0;
  for (const std::string& s : p.sequences) {
    if (s.size() > 2 && s.back() == 'm' && s[1] == '[') ++n;
  }
  return n;
}

// Turns the visible text into code points so that cells can be counted and compared. An impossible
// lead byte or a sequence that runs past the end clears valid and returns the code points found
// before it.
std::u32string DecodeUtf8(const std::string& s, bool* valid) {
  std::u32string out;
  *valid = true;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the number of bytes that follow: 110 means one, 1110 two,
    // 11110 three. For 0xE2 the shift by 4 gives 14, so two follow. A continuation byte in the
    // lead position gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      *valid = false;
      return out;
    }
    // The mask shrinks with the length, 0x1F, 0x0F, 0x07, and leaves the lead byte's payload. For
    // E2 94 80 that is 2, then 2 * 64 + 0x14 = 0x94, then 0x94 * 64 + 0 = 0x2500.
    char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

class PresenterTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees a description that another one
  // used.
  Terminfo xterm_{BuiltinXterm()};
};

TEST_F(PresenterTest, FirstFramePaintsEveryCellWithCursorMoves) {
  // The second argument chooses the glyphs: true sends UTF-8, false sends ASCII.
  Presenter p(xterm_, true);
  Screen s(2, 3);
  const char* text = "abcdef";
  // The flat index runs on from row to row, so with three columns abc is row 0 and def is row 1.
  for (int i = 0; i < 6; ++i) s.cells[i].ch = static_cast<uint8_t>(text[i]);
  s.cursor_row = 1;
  s.cursor_col = 0;
  p.Present(s.frame());
  Parsed out = Parse(p.TakeOutput());
  ASSERT_TRUE(out.ok);
  EXPECT_EQ(out.text, "abcdef");
  // Each row is reached by a move; the cursor ends at the frame's cursor.
  std::vector<std::string> moves;
  for (const std::string& seq : out.sequences) {
    if (seq.back() == 'H') moves.push_back(seq);
  }
  // Positions sent to the terminal count from 1. The second move starts the lower row; the third
  // puts the cursor at the frame's (1, 0), which happens to be the same place.
  EXPECT_EQ(moves, (std::vector<std::string>{"\x1b[1;1H", "\x1b[2;1H", "\x1b[2;1H"}));
  EXPECT_EQ(out.sequences.front(), "\x1b[?25l");  // hidden while drawing
  EXPECT_EQ(out.sequences.back(), "\x1b[?25h");   // and shown again
}

// The first output is dropped, so the comparison sees the second frame alone. Nothing at all may
// come: no cursor move, and no hiding and showing of the cursor either.
TEST_F(PresenterTest, SameFrameAgainSendsNothing) {
  Presenter p(xterm_, true);
  Screen s(3, 4);
  s.cursor_row = 2;
  p.Present(s.frame());
  p.TakeOutput();
  p.Present(s.frame());
  EXPECT_EQ(Escaped(p.TakeOutput()), "");
}

// No cell differs, so the cursor is not hidden and shown again around the move. Row 2, column 3 is
// sent as 3;4.
TEST_F(PresenterTest, MovedCursorAloneSendsOneMove) {
  Presenter p(xterm_, true);
  Screen s(3, 4);
  p.Present(s.frame());
  p.TakeOutput();
  s.cursor_row = 2;
  s.cursor_col = 3;
  p.Present(s.frame());
  EXPECT_EQ(Escaped(p.TakeOutput()), Escaped("\x1b[3;4H"));
}

TEST_F(PresenterTest, OneChangedCellSendsOneGlyph) {
  Presenter p(xterm_, true);
  Screen s(25, 80);
  s.cursor_row = 24;
  p.Present(s.frame());
  p.TakeOutput();
  s.at(10, 40).ch = 0xC4;  // ─
  p.Present(s.frame());
  // The exact match also shows what is left out: no attribute code, since the terminal is still
  // set to 0x07 from the first frame, and no hiding of the cursor for so small a change. The last
  // move returns it to row 24, column 0.
  EXPECT_EQ(Escaped(p.TakeOutput()), Escaped("\x1b[11;41H\xE2\x94\x80\x1b[25;1H"));
}

TEST_F(PresenterTest, AttributeCodesOnlyWhereTheAttributeChanges) {
  Presenter p(xterm_, true);
  Screen s(1, 6);
  // Two runs, 0x07 and then 0x1F, so two codes serve six cells.
  const uint8_t attrs[] = {0x07, 0x07, 0x1F, 0x1F, 0x1F, 0x1F};
  for (int c = 0; c < 6; ++c) s.at(0, c).attr = attrs[c];
  p.Present(s.frame());
  EXPECT_EQ(CountSgr(Parse(p.TakeOutput())), 2);

  // Changing the two last cells of the blue run to white on black: the
  // first of them needs a code, the second does not.
  s.at(0, 3).attr = 0x07;
  // Cells 3 and 4 are the only ones sent. Cell 5 stays blue and is not touched, so no code is
  // needed to go back to blue. The code before cell 3 is needed because the first frame ended with
  // 0x1F set.
  s.at(0, 4).attr = 0x07;
  p.Present(s.frame());
  Parsed out = Parse(p.TakeOutput());
  EXPECT_EQ(CountSgr(out), 1);
  EXPECT_EQ(out.text, "  ");
}

// Each code starts with 0, so nothing of the previous attribute can remain. The low four bits are
// the foreground and bits 4 to 6 the background. 0x1F is foreground 15, bright white, 97, on
// background 1, PC blue, which is ANSI 4 and gives 44. With blink off, bit 7 joins the background:
// 0x9F has background 9, bright blue, 104.
TEST(AttributeSgr, ColourTable) {
  struct Case {
    uint8_t attr;
    bool blink;
    // How many colours the terminal offers. With 16 or more, bright colours have codes of their
    // own; with 8, a bright foreground becomes bold and a bright background falls back to the
    // normal one.
    int colours;
    // Reads the attribute as a monochrome adapter does, so no colour codes appear: foreground 1 is
    // underline, bit 3 intensity, and 0x70 reverse.
    bool mono;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, true, 256, false, "\x1b[0;37;40m"},
      {0x01, true, 256, false, "\x1b[0;34;40m"},  // PC blue is ANSI 4
      {0x04, true, 256, false, "\x1b[0;31;40m"},  // PC red is ANSI 1
      {0x02, true, 256, false, "\x1b[0;32;40m"},
      {0x03, true, 256, false, "\x1b[0;36;40m"},  // cyan
      {0x05, true, 256, false, "\x1b[0;35;40m"},  // magenta
      {0x06, true, 256, false, "\x1b[0;33;40m"},  // brown
      {0x08, true, 256, false, "\x1b[0;90;40m"},
      {0x09, true, 256, false, "\x1b[0;94;40m"},
      {0x0C, true, 256, false, "\x1b[0;91;40m"},
      {0x0E, true, 256, false, "\x1b[0;93;40m"},
      {0x1F, true, 256, false, "\x1b[0;97;44m"},
      {0x4F, true, 256, false, "\x1b[0;97;41m"},
      {0x70, true, 256, false, "\x1b[0;30;47m"},
      {0x9F, true, 256, false, "\x1b[0;97;44;5m"},  // bit 7 blinks
      {0x9F, false, 256, false, "\x1b[0;97;104m"},  // or brightens the background
      {0xC0, false, 16, false, "\x1b[0;30;101m"},
      {0x0E, true, 8, false, "\x1b[0;1;33;40m"},   // 8 colours: bold for bright
      {0x9F, false, 8, false, "\x1b[0;1;37;44m"},  // and no bright background
      {0x07, true, 0, true, "\x1b[0m"},            // monochrome
      {0x01, true, 0, true, "\x1b[0;4m"},          // underline
      {0x09, true, 0, true, "\x1b[0;4;1m"},
      {0x0F, true, 0, true, "\x1b[0;1m"},  // intensity
      {0x70, true, 0, true, "\x1b[0;7m"},  // reverse
      {0xF0, true, 0, true, "\x1b[0;7;5m"},
      {0x87, true, 0, true, "\x1b[0;5m"},
      {0x87, false, 0, true, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    // The casts to int print numbers where a uint8_t would print a character. std::hex stays set
    // on the stream, hence the std::dec before the colour count.
    EXPECT_EQ(Escaped(AttributeSgr(c.attr, c.blink, c.colours, c.mono)), Escaped(c.sgr))
        << "attr 0x" << std::hex << int(c.attr) << " blink " << c.blink << " colours " << std::dec
        << c.colours << " mono " << c.mono;
  }
}

// The opt-in highlights: bit 7 as reverse video, or as a bright background
// also where blink is on; attributes without bit 7 as ever.
TEST(AttributeSgr, HighlightSettings) {
  struct Case {
    uint8_t attr;
    bool blink;
    int colours;
    bool mono;
    Highlight highlight;
    const char* sgr;
  };
  constexpr Highlight kReverse = Highlight::kReverse, kBright = Highlight::kBright;
  // kReverse drops bit 7, adds code 7 and keeps the remaining colours, whatever blink says: 0xF0
  // becomes 0x70, black on grey, 30;47, with 7 in front. kBright uses bit 7 for the background,
  // 107 for 0xF0, and does as kReverse does where only 8 colours exist. On monochrome 0x70 is
  // already reverse, so a second reversal cancels it and 0xF0 ends as plain text.
  const Case cases[] = {
      {0xF0, true, 256, false, kReverse, "\x1b[0;7;30;47m"},  // the match in the manual
      {0xF0, false, 256, false, kReverse, "\x1b[0;7;30;47m"},
      {0x87, true, 256, false, kReverse, "\x1b[0;7;37;40m"},  // the match in the product list
      {0x70, true, 256, false, kReverse, "\x1b[0;30;47m"},    // no bit 7: unchanged
      {0xF0, true, 256, false, kBright, "\x1b[0;30;107m"},    // bright also where blink is on
      {0x87, true, 16, false, kBright, "\x1b[0;37;100m"},
      {0x87, true, 8, false, kBright, "\x1b[0;7;37;40m"},  // no bright background: reverse
      {0x07, true, 8, false, kBright, "\x1b[0;37;40m"},
      {0x87, true, 0, true, kReverse, "\x1b[0;7m"},  // monochrome
      {0xF0, true, 0, true, kReverse, "\x1b[0m"},    // reversed turns back
      {0xF0, true, 0, true, kBright, "\x1b[0m"},
      {0x81, true, 0, true, kReverse, "\x1b[0;7m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Escaped(AttributeSgr(c.attr, c.blink, c.colours, c.mono, c.highlight)),
              Escaped(c.sgr))
        << "attr 0x" << std::hex << int(c.attr) << " blink " << c.blink << " colours " << std::dec
        << c.colours << " mono " << c.mono << " highlight " << int(c.highlight);
  }
}

// The 16 PC colours as the VGA shows them, and the fixed colour of the
// 256-colour palette nearest to each (never the theme's 0 to 15).
TEST(Palette, VgaColoursAndTheirNearestOf256) {
  struct Case {
    int pc;
    uint32_t rgb;
    int nearest;
  };
  // Entries 16 to 231 are a cube with the levels 0, 95, 135, 175, 215 and 255. For colour 6, 170
  // is nearest to 175 (level 3), 85 to 95 (level 1) and 0 to 0, so the entry is 16 + 36 * 3 + 6 *
  // 1 + 0 = 130. Colour 7 is nearer to the grey ramp: 168 is entry 248 and only 2 away, while the
  // cube's 175 is 5 away.
  const Case cases[] = {
      {0, 0x000000, 16},   {1, 0x0000AA, 19},   {2, 0x00AA00, 34},   {3, 0x00AAAA, 37},
      {4, 0xAA0000, 124},  {5, 0xAA00AA, 127},  {6, 0xAA5500, 130},  {7, 0xAAAAAA, 248},
      {8, 0x555555, 240},  {9, 0x5555FF, 63},   {10, 0x55FF55, 83},  {11, 0x55FFFF, 87},
      {12, 0xFF5555, 203}, {13, 0xFF55FF, 207}, {14, 0xFFFF55, 227}, {15, 0xFFFFFF, 231},
  };
  for (const Case& c : cases) {
    // Each cast keeps the lowest byte after the shift: 0xAA5500 gives 0xAA, then 0x55 out of
    // 0xAA55, then 0x00.
    const Rgb want{static_cast<uint8_t>(c.rgb >> 16), static_cast<uint8_t>(c.rgb >> 8),
                   static_cast<uint8_t>(c.rgb)};
    EXPECT_EQ(VgaColour(c.pc), want) << "PC colour " << c.pc;
    EXPECT_EQ(Nearest256(want), c.nearest) << "PC colour " << c.pc;
  }
  // The grey ramp's ends and the cube's corners are found exactly.
  EXPECT_EQ(Nearest256({8, 8, 8}), 232);
  // The ramp is 8 + 10 * n at entry 232 + n, so 238 is n = 23, the last entry. Pure red is cube
  // level 5, 0, 0, which is 16 + 36 * 5 = 196.
  EXPECT_EQ(Nearest256({238, 238, 238}), 255);
  EXPECT_EQ(Nearest256({255, 0, 0}), 196);
}

// The same attributes on the three palettes: theme colours as before,
// 256-colour entries, RGB; bit 7 as blink or as the bright background's
// own colour.
TEST(AttributeSgr, PalettesOf256AndDirectColour) {
  struct Case {
    uint8_t attr;
    bool blink;
    Palette palette;
    Highlight highlight;
    const char* sgr;
  };
  constexpr Palette k256 = Palette::k256, kDirect = Palette::kDirect;
  constexpr Highlight kPc = Highlight::kAsTheAdapter;
  // The colours are those of the VGA table above. 0x9F with blink on is colour 15 on colour 1,
  // entries 231 and 19, with a 5 at the end; with blink off the background is colour 9, entry 63,
  // and the 5 is gone. In direct colour the same values go out as red, green and blue: 0x06 is
  // 0xAA5500, sent as 170;85;0.
  const Case cases[] = {
      {0x07, true, k256, kPc, "\x1b[0;38;5;248;48;5;16m"},
      {0x1F, true, k256, kPc, "\x1b[0;38;5;231;48;5;19m"},
      {0x4F, true, k256, kPc, "\x1b[0;38;5;231;48;5;124m"},
      {0x9F, true, k256, kPc, "\x1b[0;38;5;231;48;5;19;5m"},
      {0x9F, false, k256, kPc, "\x1b[0;38;5;231;48;5;63m"},  // bright blue background
      {0xF0, false, k256, kPc, "\x1b[0;38;5;16;48;5;231m"},
      {0x06, true, kDirect, kPc, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},  // brown
      {0x70, true, kDirect, kPc, "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {0xF0, false, kDirect, kPc, "\x1b[0;38;2;0;0;0;48;2;255;255;255m"},
      {0xF0, true, kDirect, kPc, "\x1b[0;38;2;0;0;0;48;2;170;170;170;5m"},
      {0xF0, true, kDirect, Highlight::kBright, "\x1b[0;38;2;0;0;0;48;2;255;255;255m"},
      {0xF0, true, k256, Highlight::kReverse, "\x1b[0;7;38;5;16;48;5;248m"},
  };
  for (const Case& c : cases) {
    // The colour count stays at 256 for every row, so the differences come from the palette, the
    // highlight and blink alone.
    EXPECT_EQ(Escaped(AttributeSgr(c.attr, c.blink, 256, false, c.highlight, c.palette)),
              Escaped(c.sgr))
        << "attr 0x" << std::hex << int(c.attr) << " blink " << c.blink << " palette "
        << int(c.palette);
  }
  // Monochrome stays monochrome whatever the palette.
  EXPECT_EQ(Escaped(AttributeSgr(0x70, true, 256, true, kPc, kDirect)), Escaped("\x1b[0;7m"));
}

TEST(Palette, ChosenFromTheDescriptionAndTheEnvironment) {
  struct Case {
    const char* colours;  // nullptr: none
    const char* flag;     // a flag the description has, or nullptr
    const char* palette;  // ZIRKOMAT_PALETTE
    const char* colorterm;
    Palette want;
  };
  constexpr Palette kTheme = Palette::kTheme, k256 = Palette::k256, kDirect = Palette::kDirect;
  // The rows fix an order of precedence. Without colours, or with only 2, the theme stays whatever
  // else is said. Next the setting "terminal", in exactly this spelling, keeps the theme even
  // against RGB or truecolor. Then an RGB or Tc flag, a COLORTERM of truecolor or 24bit, or a
  // count of 16777216 choose direct colour, even where the description has just 8 colours. What
  // remains goes by the count: 256 gives the 256-colour palette, while 88 and fewer stay with the
  // theme.
  const Case cases[] = {
      {"256", nullptr, nullptr, nullptr, k256},
      {"16", nullptr, nullptr, nullptr, kTheme},
      {"8", nullptr, nullptr, nullptr, kTheme},
      {"88", nullptr, nullptr, nullptr, kTheme},
      {"16777216", nullptr, nullptr, nullptr, kDirect},  // as xterm-direct says
      {"256", "RGB", nullptr, nullptr, kDirect},
      {"256", "Tc", nullptr, nullptr, kDirect},
      {"256", nullptr, nullptr, "truecolor", kDirect},
      {"8", nullptr, nullptr, "24bit", kDirect},
      {"256", nullptr, nullptr, "yes", k256},
      {"256", nullptr, "terminal", "truecolor", kTheme},
      {"256", "RGB", "terminal", nullptr, kTheme},
      {"256", nullptr, "Terminal", nullptr, k256},
      {nullptr, nullptr, nullptr, "truecolor", kTheme},  // monochrome stays so
      {"2", "RGB", nullptr, nullptr, kTheme},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> caps;
    if (c.colours) caps.emplace_back("colors", c.colours);
    // The description answers in strings, and Terminfo reads a flag as set when the answer is "1".
    if (c.flag) caps.emplace_back(c.flag, "1");
    // The first two arguments, for highlight and wheel, have no part in the choice and stay unset.
    const Settings settings = ParseSettings(nullptr, nullptr, c.palette, c.colorterm);
    EXPECT_EQ(ChoosePalette(Describing(caps), settings), c.want)
        << "colors " << (c.colours ? c.colours : "-") << " flag " << (c.flag ? c.flag : "-")
        << " ZIRKOMAT_PALETTE " << (c.palette ? c.palette : "-") << " COLORTERM "
        << (c.colorterm ? c.colorterm : "-");
  }
}

TEST_F(PresenterTest, PaletteCodesAreBuiltOnceAndSentWhereTheAttributeChanges) {
  Presenter p(xterm_, true, Palette::kDirect);
  Screen s(1, 4);
  const uint8_t attrs[] = {0x1F, 0x1F, 0x4E, 0x4E};
  for (int c = 0; c < 4; ++c) s.at(0, c).attr = attrs[c];
  p.Present(s.frame());
  const Parsed out = Parse(p.TakeOutput());
  ASSERT_TRUE(out.ok);
  std::vector<std::string> sgr;
  for (const std::string& seq : out.sequences) {
    if (seq.back() == 'm') sgr.push_back(Escaped(seq));
  }
  // 0x1F is white on blue, 0xFFFFFF on 0x0000AA, and 0x4E yellow on red, 0xFFFF55 on 0xAA0000. One
  // code for each run of two cells, in screen order.
  EXPECT_EQ(sgr, (std::vector<std::string>{Escaped("\x1b[0;38;2;255;255;255;48;2;0;0;170m"),
                                           Escaped("\x1b[0;38;2;255;255;85;48;2;170;0;0m")}));
}

TEST(Settings, FromTheEnvironmentsValues) {
  EXPECT_EQ(ParseSettings(nullptr, nullptr).highlight, Highlight::kAsTheAdapter);
  EXPECT_FALSE(ParseSettings(nullptr, nullptr).wheel);
  EXPECT_EQ(ParseSettings("reverse", nullptr).highlight, Highlight::kReverse);
  EXPECT_EQ(ParseSettings("bright", nullptr).highlight, Highlight::kBright);
  // Values must match exactly, and an unknown one falls back to the default without an error. The
  // wheel likewise needs the word "wheel"; a "1" does not switch it on.
  EXPECT_EQ(ParseSettings("Reverse", nullptr).highlight, Highlight::kAsTheAdapter);
  EXPECT_EQ(ParseSettings("", nullptr).highlight, Highlight::kAsTheAdapter);
  EXPECT_TRUE(ParseSettings(nullptr, "wheel").wheel);
  EXPECT_FALSE(ParseSettings(nullptr, "1").wheel);
}

TEST(AttributeSgr, AnsiColourSwapsRedAndBlue) {
  // In a PC colour bit 0 is blue and bit 2 red; ANSI has them the other way round. So 1 and 4
  // change places, as do 3 (011) and 6 (110), while 0, 2, 5 and 7 read the same both ways.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(AnsiColour(i), expected[i]) << "PC colour " << i;
}

TEST_F(PresenterTest, BlinkSettingChangeRepaintsWithTheOtherMeaning) {
  Presenter p(xterm_, true);
  Screen s(1, 2);
  s.at(0, 0).attr = 0x9F;
  p.Present(s.frame());
  EXPECT_NE(p.TakeOutput().find("\x1b[0;97;44;5m"), std::string::npos);
  // No cell changes here, only the meaning of bit 7, so comparing cells alone would find nothing
  // to send. Both cells are expected again, even the second, whose 0x07 looks the same under
  // either meaning.
  s.blink = false;
  p.Present(s.frame());
  std::string out = p.TakeOutput();
  EXPECT_NE(out.find("\x1b[0;97;104m"), std::string::npos) << Escaped(out);
  EXPECT_EQ(Parse(out).text, "  ");
}

// Every byte value on the screen, in UTF-8 and in ASCII: what shows is the
// glyph, and nothing of it is a control character.
TEST_F(PresenterTest, NoScreenByteReachesTheTerminalAsAControl) {
  Screen s(16, 16);
  // 16 times 16 cells, so a cell's index is also its byte value, and the loops below can use one
  // number for both.
  for (int b = 0; b < 256; ++b) s.cells[b] = pc::Cell{static_cast<uint8_t>(b), 0x07};
  {
    Presenter p(xterm_, true);
    p.Present(s.frame());
    Parsed out = Parse(p.TakeOutput());
    ASSERT_TRUE(out.ok);
    bool valid = false;
    std::u32string shown = DecodeUtf8(out.text, &valid);
    ASSERT_TRUE(valid);
    // The count comes first because the loop indexes by byte value. It also shows that each cell
    // yields exactly one code point, the bottom right corner included.
    ASSERT_EQ(shown.size(), 256u);
    for (int b = 0; b < 256; ++b) {
      char32_t cp = shown[b];
      EXPECT_EQ(cp, pc::Cp437ToUnicode(static_cast<uint8_t>(b))) << "byte " << b;
      // The ranges a terminal may act on: C0 below 0x20, DEL at 0x7F, and C1 from 0x80 to 0x9F.
      EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
          << "byte " << b << " shows as a control";
    }
  }
  {
    // A new presenter has drawn nothing yet, so it sends the whole screen again. In ASCII a cell
    // is one byte, and the text can be indexed without decoding.
    Presenter p(xterm_, false);
    p.Present(s.frame());
    Parsed out = Parse(p.TakeOutput());
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.text.size(), 256u);
    for (int b = 0; b < 256; ++b) {
      unsigned char c = static_cast<unsigned char>(out.text[b]);
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
      EXPECT_EQ(static_cast<char>(c), pc::Cp437ToAscii(static_cast<uint8_t>(b))) << "byte " << b;
    }
  }
}

TEST_F(PresenterTest, ForgetRepaintsEveryCell) {
  Presenter p(xterm_, true);
  Screen s(2, 2);
  p.Present(s.frame());
  p.TakeOutput();
  p.Forget();
  p.Present(s.frame());
  EXPECT_EQ(Parse(p.TakeOutput()).text, "    ");
  // No Present comes before this, so Repaint must draw the last presented frame from what the
  // presenter has kept.
  p.Repaint();
  EXPECT_EQ(Parse(p.TakeOutput()).text, "    ");
}

TEST_F(PresenterTest, NewGeometryRepaintsEveryCell) {
  Presenter p(xterm_, true);
  Screen small(2, 2);
  p.Present(small.frame());
  p.TakeOutput();
  Screen big(3, 3);
  // Blanks follow blanks, yet all nine are sent: cells of the old size say nothing about the new
  // screen.
  p.Present(big.frame());
  EXPECT_EQ(Parse(p.TakeOutput()).text, std::string(9, ' '));
}

TEST_F(PresenterTest, BellIsTheBelByte) {
  Presenter p(xterm_, true);
  // The bell waits in the same output as the drawing and goes out with the next TakeOutput.
  p.Bell();
  EXPECT_EQ(p.TakeOutput(), "\a");
}

TEST_F(PresenterTest, MarginsGoOffWhereTheTerminalSwitchesThem) {
  Presenter p(xterm_, true);
  // Turns automatic wrapping off, so that a character in the bottom right corner cannot scroll the
  // screen.
  EXPECT_EQ(Escaped(p.EnterBytes()), Escaped("\x1b[?7l"));
  // Puts the terminal back for whatever runs next: ASCII character set, no attributes, wrapping
  // on, and a normal visible cursor.
  EXPECT_EQ(Escaped(p.LeaveBytes()), Escaped("\x1b(B\x1b[m\x1b[?7h\x1b[?12l\x1b[?25h"));
  Screen s(2, 2);
  s.at(1, 1).ch = 'Z';
  p.Present(s.frame());
  std::string out = p.TakeOutput();
  EXPECT_NE(out.find("\x1b[2;1H Z"), std::string::npos)
      << Escaped(out);  // straight into the corner
}

TEST_F(PresenterTest, LastCellByInsertingWhereMarginsStayOn) {
  // The terminal wraps at the margin (am) and has no way to switch that off, but it can insert a
  // character (ich1). The %i in cup makes the positions count from 1.
  Terminfo insert = Describing({{"am", "1"}, {"cup", "\x1b[%i%p1%d;%p2%dH"}, {"ich1", "\x1b[@"}});
  Presenter p(insert, true);
  EXPECT_EQ(p.EnterBytes(), "");
  Screen s(2, 3);
  p.Present(s.frame());
  p.TakeOutput();
  // In a row of three, Z is written to the middle cell, and the inserted blank pushes it into the
  // corner. Y then fills the blank, so nothing is ever printed in the corner itself.
  s.at(1, 2).ch = 'Z';
  s.at(1, 1).ch = 'Y';
  p.Present(s.frame());
  std::string out = p.TakeOutput();
  // Z goes to the next-to-last cell, Y is inserted before it.
  EXPECT_NE(out.find("\x1b[2;2HZ\x1b[2;2H\x1b[@Y"), std::string::npos) << Escaped(out);
  // The corner would be 2;3, and the cursor must never be sent there.
  EXPECT_EQ(out.find("\x1b[2;3H"), std::string::npos) << Escaped(out);
}

TEST_F(PresenterTest, LastCellLeftAloneWhereNothingKeepsItFromScrolling) {
  // Without rmam and ich1, writing the corner would scroll the whole screen up. Losing one cell is
  // the lesser harm: of four cells three blanks are sent, and Z is not.
  Terminfo plain = Describing({{"am", "1"}, {"cup", "\x1b[%i%p1%d;%p2%dH"}});
  Presenter p(plain, true);
  Screen s(2, 2);
  s.at(1, 1).ch = 'Z';
  p.Present(s.frame());
  EXPECT_EQ(Parse(p.TakeOutput()).text, "   ");
}

TEST_F(PresenterTest, MonochromeBlackOnBlackShowsBlank) {
  Presenter p(xterm_, true);
  Screen s(1, 2);
  s.mono = true;
  // Attribute 0x00 is invisible on a monochrome adapter, so a blank goes out in place of X. 0x01
  // is underline there, and Y shows. The frame's mono flag decides this, although the terminal has
  // 256 colours.
  s.at(0, 0) = pc::Cell{'X', 0x00};
  s.at(0, 1) = pc::Cell{'Y', 0x01};
  p.Present(s.frame());
  Parsed out = Parse(p.TakeOutput());
  EXPECT_EQ(out.text, " Y");
  EXPECT_NE(std::find(out.sequences.begin(), out.sequences.end(), "\x1b[0;4m"),
            out.sequences.end());
}

TEST(LocaleIsUtf8, FirstSetVariableDecides) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  // The first variable that is set decides alone: POSIX in the first place gives false although
  // the last names UTF-8. The character set counts in upper or lower case, with or without the
  // hyphen, and before a modifier such as @euro. An incomplete "UTF-" is not enough.
  const Case cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "de_DE.utf8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, nullptr, false},
      {"POSIX", nullptr, "C.UTF-8", false},
      {"", "en_US.UTF-8", "C", true},
      {nullptr, "de_DE.ISO-8859-1", "C.UTF-8", false},
      {nullptr, nullptr, "de_DE.Utf-8@euro", true},
      {nullptr, nullptr, "tr_TR.UTF8", true},
      {nullptr, nullptr, "C.UTF-", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST_F(PresenterTest, ChangesGoOutInFewBytes) {
  Presenter p(xterm_, true);
  Screen s(3, 40);
  for (int c = 0; c < 40; ++c) s.at(1, c).ch = 'x';
  p.Present(s.frame());
  p.TakeOutput();
  // Blanks from column 10 to the row's end: one erase, no blanks sent.
  for (int c = 10; c < 40; ++c) s.at(1, c).ch = ' ';
  p.Present(s.frame());
  Parsed out = Parse(p.TakeOutput());
  // The erase clears in the current background colour, which is right only because the built-in
  // xterm has bce.
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(std::count(out.sequences.begin(), out.sequences.end(), std::string("\x1b[K")), 1);
  // Two changed cells with two unchanged ones between: written straight
  // through (the cells before the first may be written again too, where
  // that is shorter than a move), with no absolute move but the one that
  // puts the cursor back.
  s.at(1, 2).ch = 'a';
  s.at(1, 5).ch = 'b';
  p.Present(s.frame());
  out = Parse(p.TakeOutput());
  // Writing the two unchanged cells costs two bytes, where a move such as ESC [ 2 ; 6 H costs six.
  EXPECT_NE(out.text.find("axxb"), std::string::npos);
  // At most the row's first six cells, columns 0 to 5, may be written: xxaxxb.
  EXPECT_LE(out.text.size(), 6u);
  int moves = 0;
  for (const std::string& seq : out.sequences) moves += seq.back() == 'H';
  EXPECT_LE(moves, 2);
  // Without bce, blanks are sent as blanks.
  Terminfo plain = Describing({{"cup", "\x1b[%i%p1%d;%p2%dH"}, {"colors", "8"}, {"el", "\x1b[K"}});
  // The terminal has el, but without bce an erase need not fill with the attribute's background,
  // so it must not replace the blanks. It does not list am either, so the last cell is written as
  // well.
  Presenter q(plain, true);
  Screen t(1, 10);
  q.Present(t.frame());
  Parsed first = Parse(q.TakeOutput());
  EXPECT_EQ(first.text, std::string(10, ' '));
}

}  // namespace
}  // namespace terminal
