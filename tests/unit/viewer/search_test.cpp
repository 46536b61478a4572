#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/random_text.h"
#include "tests/support/windowed_bytes.h"
#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

// Numbered lines with words put on some of them.
std::vector<std::string> WithWords(int n, std::vector<std::pair<int, std::string>> words) {
  auto lines = testdoc::Numbered(n);
  for (auto& [line, text] : words) lines[line] += " " + text;
  return lines;
}

bool Highlighted(const ViewerRig& rig, int row, int col, uint8_t base = 0x70) {
  return rig.At(row, col).attr == (base ^ 0x80);
}

TEST(Search, FindsAndPlacesTheLineOnTheFifthRow) {
  struct Case {
    std::string typed;
    int line;      // where the word is
    uint16_t top;  // the top line after the search
    bool found;
  };
  const Case cases[] = {
      {"kapitel", 40, 36, true},  // lower case input matches any case
      {"KaPiTeL", 40, 36, true},
      {"kapitel", 12, 8, true},
      {"kapitel", 9, 0, false},  // lines 0 to 9 are never searched from the top
      {"\x81"
       "ber",
       40, 36, true},  // "über" matches "über"
      {"\x9A"
       "BER",
       40, 0, false},  // ... but "ÜBER" does not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed + " on line " + std::to_string(c.line));
    ViewerRig rig(WithWords(100, {{c.line,
                                   "Das KAPITEL \x81"
                                   "ber alles"}}));
    EXPECT_EQ(rig.Search(c.typed), LoopEntry::kRedraw);
    EXPECT_EQ(rig.v.TopLine(), c.top);
    EXPECT_EQ(rig.Bells(), c.found ? 0 : 1);
  }
}

TEST(Search, MatchOnLine40ShowsAsLine37AndIsHighlighted) {
  ViewerRig rig(WithWords(100, {{40, "Kapitel"}}));
  rig.Search("kapitel");
  EXPECT_EQ(rig.v.TopLine(), 36);
  EXPECT_EQ(rig.StatusLine(), "0037");
  EXPECT_EQ(rig.Row(5).substr(0, 18), "Zeile 0040 Kapitel");
  for (int c = 11; c < 18; ++c) EXPECT_TRUE(Highlighted(rig, 5, c)) << c;
  EXPECT_FALSE(Highlighted(rig, 5, 10));
  EXPECT_FALSE(Highlighted(rig, 5, 18));
}

TEST(Search, AMatchOnLine2PutsTheTopAtZero) {
  ViewerRig rig(WithWords(100, {{2, "Wort"}, {14, "Wort"}}));
  rig.v.SetTopLine(0);
  rig.Search("wort");  // starts at line 10: finds 14
  EXPECT_EQ(rig.v.TopLine(), 10);
  // From the top, the word on line 2 is never reached, but shows highlighted.
  rig.Press(kHome);
  EXPECT_TRUE(Highlighted(rig, 3, 11));
  EXPECT_EQ(rig.Press(Char('w')), LoopEntry::kRedraw);  // from 10: line 14 again
  EXPECT_EQ(rig.v.TopLine(), 10);
}

TEST(Search, ContinueStartsTenLinesBelowTheTop) {
  ViewerRig rig(WithWords(200, {{40, "marke"}, {43, "marke"}, {46, "marke"}, {120, "marke"}}));
  rig.Search("MARKE");
  EXPECT_EQ(rig.v.TopLine(), 36);
  // Lines 41 to 45 stand on rows 6 to 10 with their highlight.
  EXPECT_TRUE(Highlighted(rig, 8, 11));                 // line 43
  EXPECT_EQ(rig.Press(Char('w')), LoopEntry::kRedraw);  // from 46: finds 46
  EXPECT_EQ(rig.v.TopLine(), 42);
  EXPECT_EQ(rig.Press(kSpace), LoopEntry::kRedraw);  // from 52: finds 120
  EXPECT_EQ(rig.v.TopLine(), 116);
  EXPECT_EQ(rig.Bells(), 0);
  rig.Press(Char('w'));  // nothing below 126
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_EQ(rig.v.TopLine(), 116);
  rig.Press(Char('w'));
  EXPECT_EQ(rig.Bells(), 2);
}

TEST(Search, StartAtOrPastTheEndRingsAtOnce) {
  ViewerRig rig(WithWords(30, {{25, "x"}}));
  rig.v.SetTopLine(20);  // 30 is the line count
  rig.Search("zeile");
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_EQ(rig.v.TopLine(), 20);
}

TEST(Search, OnlyTheFirstMatchOfALineAndNeverPastTheText) {
  ViewerRig rig(WithWords(40, {{20, "ab ab"}}));
  rig.Search("ab");
  EXPECT_EQ(rig.v.TopLine(), 16);
  EXPECT_TRUE(Highlighted(rig, 5, 11));
  EXPECT_TRUE(Highlighted(rig, 5, 12));
  EXPECT_FALSE(Highlighted(rig, 5, 14));
  // A blank search string never matches the blanks after a line's text, nor
  // rows after the end of the document.
  ViewerRig blank(testdoc::Numbered(30));
  blank.Search("  ");
  EXPECT_EQ(blank.Bells(), 1);
  for (int r = 1; r < 24; ++r) {
    for (int c = 0; c < 80; ++c) ASSERT_FALSE(Highlighted(blank, r, c)) << r << "," << c;
  }
}

TEST(Search, AMatchMustEndWithinTheFirst255Bytes) {
  auto lines = testdoc::Numbered(40);
  lines[20] = std::string(252, '.') + "WORT";  // would end at byte 256
  lines[25] = std::string(251, '.') + "WORT";  // ends at byte 255
  ViewerRig rig(lines);
  rig.Search("wort");
  EXPECT_EQ(rig.v.TopLine(), 21);
}

TEST(Search, HighlightFollowsTheOffset) {
  auto lines = testdoc::Numbered(40);
  lines[20] = std::string(100, '.') + "ZIEL";
  ViewerRig rig(lines);
  rig.Search("ziel");
  ASSERT_EQ(rig.v.TopLine(), 16);
  for (int h = 0; h <= 176; h += 8) {
    rig.v.SetOffset(static_cast<uint16_t>(h));
    rig.v.Redraw();
    bool on_screen = h >= 24 && h <= 96;
    int seen = 0;
    for (int c = 0; c < 80; ++c) seen += Highlighted(rig, 5, c);
    EXPECT_EQ(seen > 0, on_screen) << "offset " << h;
    if (on_screen) {
      EXPECT_TRUE(Highlighted(rig, 5, 100 - h));
    }
  }
}

TEST(Search, EmptyInputClearsTheSearch) {
  ViewerRig rig(WithWords(100, {{40, "kapitel"}}));
  rig.Search("kapitel");
  ASSERT_TRUE(Highlighted(rig, 5, 11));
  rig.Search("");
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_FALSE(Highlighted(rig, 5, 11));
  EXPECT_TRUE(rig.v.SearchString().empty());
  rig.Press(Char('w'));
  EXPECT_EQ(rig.Bells(), 2);
}

TEST(Search, ThePromptAndItsLineInput) {
  ViewerRig rig(testdoc::Numbered(50));
  std::vector<std::string> seen;
  rig.sim.on_wait = [&](sim::SimPc& s) { seen.push_back(s.RowText(24)); };
  rig.Search("ab");
  ASSERT_GE(seen.size(), 3u);
  // The status row: 79 dots, the prompt written over them, the echo.
  EXPECT_EQ(seen[1].substr(0, 8), "Suche : ");
  EXPECT_EQ(seen[1].substr(8, 71), std::string(71, '\xFA'));
  EXPECT_EQ(seen[1][79], ' ');
  EXPECT_EQ(seen[2].substr(0, 10), "Suche : a\xFA");
  EXPECT_EQ(seen[3].substr(0, 11), "Suche : ab\xFA");
  for (int c = 0; c < 80; ++c) EXPECT_EQ(rig.At(24, c).attr, 0x1F);
  // After Enter the status row shows its text again, the cursor at column 0.
  EXPECT_EQ(rig.Row(24).substr(1, 8), "Esc=Ende");
  EXPECT_EQ(rig.sim.machine().CursorCol(), 0);
}

TEST(Search, TheLineInputRefusesThe60thCharacterAndEdits) {
  ViewerRig rig(testdoc::Numbered(50));
  rig.sim.Type(Char('s'));
  rig.sim.TypeText(std::string(62, 'x'));
  rig.sim.Type(kEnter);
  rig.v.Enter(rig.v.NextKey());
  EXPECT_EQ(rig.v.SearchString().size(), 59u);
  EXPECT_EQ(rig.Bells(), 3 + 1);  // three refused characters, then nothing found

  // Backspace, Esc and the template keys F1 and F3.
  ViewerRig ed(WithWords(100, {{40, "ABCD"}}));
  ed.Search("abcd");
  ASSERT_EQ(ed.v.TopLine(), 36);
  ed.v.SetTopLine(0);
  ed.sim.Type(Char('s'));
  ed.sim.Type({Char('q'), kBackspace, F(1), F(1), Char('x'), kEsc, F(3), kEnter});
  ed.v.Enter(ed.v.NextKey());
  EXPECT_EQ(std::string(ed.v.SearchString().begin(), ed.v.SearchString().end()), "ABCD");
  EXPECT_EQ(ed.v.TopLine(), 36);
}

// The line input takes "α" (character 0xE0, scan code 0, as a character
// entered by its code) like every other character: echoed, stored and
// found. 0xE0 with a grey key's scan code is that key.
TEST(Search, TheLineInputTakesAlphaAndTheGreyKeys) {
  ViewerRig rig(WithWords(100, {{40, "Winkel \xE0 und \xE1"}}));
  std::vector<std::string> seen;
  rig.sim.on_wait = [&](sim::SimPc& s) { seen.push_back(s.RowText(24)); };
  rig.sim.Type(Char('s'));
  rig.sim.Type({pc::Key{0x00, 0xE0}, Char('q'), pc::Key{0x4B, 0xE0}, Char(' '), pc::Key{0x00, 0xE0},
                kEnter});
  rig.v.Enter(rig.v.NextKey());
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[2].substr(0, 10), "Suche : \xE0\xFA");
  EXPECT_EQ(std::string(rig.v.SearchString().begin(), rig.v.SearchString().end()), "\xE0 \xE0");
  EXPECT_EQ(rig.Bells(), 1);  // "α α" is not in the text
  rig.v.SetTopLine(0);
  rig.Search("\xE0 und");
  EXPECT_EQ(rig.v.TopLine(), 36);
  EXPECT_EQ(rig.Bells(), 1);
}

TEST(Search, AResizeAtThePromptLaysTheScreenOutAnew) {
  ViewerRig rig(WithWords(100, {{40, "kapitel"}}));
  rig.sim.Type({Char('s'), Char('k')});
  rig.sim.Resize(30, 90);
  rig.sim.TypeText("apitel");
  rig.sim.Type(kEnter);
  LoopEntry e = rig.v.NextKey();
  EXPECT_EQ(e, LoopEntry::kFullRedraw);
  rig.v.Enter(e);
  EXPECT_EQ(rig.v.TopLine(), 36);
  EXPECT_EQ(rig.v.StatusRow(), 29);
  EXPECT_EQ(rig.Row(29).substr(75, 4), "0037");
  EXPECT_EQ(rig.Row(28).substr(0, 10), "Zeile 0063");
  // The next key is a key like any other.
  EXPECT_EQ(rig.Press(kDown), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 37);
}

TEST(Search, CtrlCAtThePromptEndsTheProgram) {
  sim::SimPc sim;
  auto bytes = testdoc::Make(testdoc::Numbered(30));
  Document doc(bytes);
  sim.Type({Char('s'), Char('a'), kCtrlC, kEsc});
  auto end = sim::RunUntilEnd(sim, [&](pc::Machine& m) { Viewer(m, doc).Run(); });
  EXPECT_EQ(end.kind, sim::RunEnd::Kind::kBreak);
  EXPECT_EQ(sim.KeysLeft(), 1u);
}

TEST(Search, MissesAndFindsTheLastLineOnTheLargestDocument) {
  // 65,535 lines: a miss rings once and stays; a match on the last line
  // shows it four rows below the top. (bench/ measures how long it takes.)
  ViewerRig rig(testdoc::Numbered(65535, 20));
  rig.Search("nirgends");
  EXPECT_EQ(rig.Bells(), 1);
  rig.Search("zeile 65534");
  EXPECT_EQ(rig.v.TopLine(), 65530);
}

// After a search from top line `from`: the viewer stands where the
// step-by-step walk puts it (SeekLine and SearchLine line by line from ten
// lines below the top, with the search string the search has set), or it
// rang and stayed where it was.
void ExpectTheStepByStepResult(ViewerRig& rig, uint16_t from) {
  int expected = -1;
  for (uint32_t line = from + 10u; line < rig.doc.LineCount(); ++line) {
    if (rig.v.SearchLine(rig.v.Store().SeekLine(static_cast<uint16_t>(line))).found) {
      expected = static_cast<int>(line >= 4 ? line - 4 : 0);
      break;
    }
  }
  EXPECT_EQ(rig.Bells(), expected < 0 ? 1 : 0);
  EXPECT_EQ(rig.v.TopLine(), expected < 0 ? from : expected);
}

// Lines of the random searches: markup, TABs, CRs and runs whose count
// or repeated byte is a CR, a TAB or 0xFF.
constexpr std::string_view kMixedAlphabet = "abAB ~#I04\t\xFF\x0Dxy";
const test::RunTail kSearchRuns{.counts = "\x01\x04\x0D\xFF", .bytes = "a\x0D\tB"};

// The search skips lines that cannot match; whatever it skips, it must find
// the line the step-by-step walk finds: SeekLine and SearchLine line by line.
TEST(Search, FindsWhatTheStepByStepWalkFinds) {
  test::RandomText random(99);
  for (int round = 0; round < 1000; ++round) {
    const std::vector<std::string> lines = random.Lines(60, kMixedAlphabet, 12, &kSearchRuns);
    const std::string needle = random.Line("aBb ~xA", 1 + random.Below(3));
    const uint16_t from = static_cast<uint16_t>(random.Below(20));
    ViewerRig rig(lines);
    rig.v.SetTopLine(from);
    rig.Search(needle);
    SCOPED_TRACE("round " + std::to_string(round) + " needle '" + needle + "'");
    ExpectTheStepByStepResult(rig, from);
  }
}

// The same on lines that mostly decode to their stored bytes, some longer
// than the 255 bytes a match must end within, where the search walks over
// whole stretches of them at a time.
TEST(Search, OverPlainLinesFindsWhatTheStepByStepWalkFinds) {
  test::RandomText random(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> lines;
    const std::string_view alphabet = round % 4 == 0 ? "abAB x~\t" : "abAB x";
    for (int l = 0; l < 70; ++l) {
      const uint32_t length = random.Below(8) == 0 ? 240 + random.Below(40) : random.Below(20);
      lines.push_back(random.Line(alphabet, length));
    }
    const std::string needle = random.Line("aBb xA", 1 + random.Below(4));
    const uint16_t from = static_cast<uint16_t>(random.Below(20));
    ViewerRig rig(lines);
    rig.v.SetTopLine(from);
    rig.Search(needle);
    SCOPED_TRACE("round " + std::to_string(round) + " needle '" + needle + "'");
    ExpectTheStepByStepResult(rig, from);
  }
}

// The search string's automaton finds the first match the comparison at
// every position finds, on strings whose bytes repeat (where a matcher
// that forgets what it has seen goes wrong) and with every fold.
TEST(FoldedMatcher, FindsTheFirstMatchOfTheStepByStepComparison) {
  auto fold = [](uint8_t b) {
    return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b & ~0x20) : b;
  };
  test::RandomText random(5);
  for (int round = 0; round < 20000; ++round) {
    const std::string needle = random.Line("AB\xE1\x81", 1 + random.Below(8));
    const std::string text = random.Line("aAbB\xE1\x81", random.Below(40));
    const std::span<const uint8_t> n(reinterpret_cast<const uint8_t*>(needle.data()),
                                     needle.size());
    const std::span<const uint8_t> t(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    int expected = -1;
    for (size_t p = 0; p + n.size() <= t.size() && expected < 0; ++p) {
      size_t i = 0;
      while (i < n.size() && fold(t[p + i]) == n[i]) ++i;
      if (i == n.size()) expected = static_cast<int>(p);
    }
    FoldedMatcher m;
    m.Set(n);
    ASSERT_EQ(m.Find(t), expected) << "needle '" << needle << "' text '" << text << "'";
  }
  FoldedMatcher longest;
  const std::string a59(kMaxSearchLength, 'A');
  longest.Set(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(a59.data()), a59.size()));
  const std::string text = std::string(100, 'a') + "b";
  EXPECT_EQ(longest.Find(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                                  text.size())),
            0);
}

// The viewer on a document read through a small window shows, finds and
// rings exactly as on the document in memory.
TEST(Search, ThroughAWindowAsInMemory) {
  test::RandomText random(11);
  for (int round = 0; round < 60; ++round) {
    const std::vector<std::string> lines =
        random.Lines(80, "abAB ~#I07\t\xFF\x0Dxy", 30, &kSearchRuns);
    const auto bytes = testdoc::Make(lines);
    const std::string needle = random.Line("aBb ~xA", 1 + random.Below(3));
    const uint32_t window = 1 + random.Below(64);
    SCOPED_TRACE("round " + std::to_string(round) + " window " + std::to_string(window) +
                 " needle '" + needle + "'");
    struct Seen {
      std::vector<std::string> rows;
      std::vector<uint8_t> attrs;
      uint16_t top;
      int bells;
    };
    auto run = [&](Document& doc) {
      sim::SimPc sim;
      Viewer v(sim.machine(), doc);
      v.StartUp();
      v.Enter(LoopEntry::kFullRedraw);
      sim.Type(sim::keys::Char('s'));
      sim.TypeText(needle);
      sim.Type(sim::keys::kEnter);
      for (pc::Key k : {sim::keys::kPgDn, sim::keys::Char('w'), sim::keys::kEnd, sim::keys::kPgUp,
                        sim::keys::Char('w'), sim::keys::F(1)}) {
        sim.Type(k);
      }
      while (sim.KeysLeft() > 0) v.Enter(v.NextKey());
      Seen seen{{}, {}, v.TopLine(), sim.machine().BellCount()};
      for (int r = 0; r < 25; ++r) {
        seen.rows.push_back(sim.RowText(r));
        for (int c = 0; c < 80; ++c) seen.attrs.push_back(sim.At(r, c).attr);
      }
      return seen;
    };
    Document memory(bytes);
    test::WindowedBytes source(bytes, window, random.Below(8));
    Document windowed(source);
    const Seen a = run(memory);
    const Seen b = run(windowed);
    EXPECT_EQ(b.rows, a.rows);
    EXPECT_EQ(b.attrs, a.attrs);
    EXPECT_EQ(b.top, a.top);
    EXPECT_EQ(b.bells, a.bells);
  }
}

}  // namespace
}  // namespace viewer
