#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

TEST(StartUp, LaysOutTheScreenForEachAdapter) {
  struct Case {
    pc::Machine::Config config;
    int status_row;
    int page;
    uint16_t segment;
  };
  const Case cases[] = {
      {{25, 80, false}, 24, 22, 0xB800},
      {{50, 80, false}, 49, 47, 0xB800},
      {{43, 80, false}, 42, 40, 0xB800},
      {{25, 80, true}, 24, 22, 0xB000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config.rows);
    ViewerRig rig(testdoc::Numbered(100), c.config, {.title = "  Das Handbuch"});
    EXPECT_EQ(rig.v.StatusRow(), c.status_row);
    EXPECT_EQ(rig.v.PageSize(), c.page);
    EXPECT_EQ(rig.v.VideoSegment(), c.segment);
    EXPECT_EQ(rig.sim.machine().CursorRow(), c.status_row);
    EXPECT_EQ(rig.sim.machine().CursorCol(), 0);
    // Title row in the bar attribute.
    EXPECT_EQ(rig.Row(0).substr(0, 14), "  Das Handbuch");
    for (int col = 0; col < 80; ++col) EXPECT_EQ(rig.At(0, col).attr, 0x1F);
    // Text rows 1 to R - 1 hold lines 0 to R - 2.
    EXPECT_EQ(rig.Row(1).substr(0, 10), "Zeile 0000");
    EXPECT_EQ(rig.Row(c.status_row - 1).substr(0, 10),
              "Zeile " + std::string(4 - std::to_string(c.status_row - 2).size(), '0') +
                  std::to_string(c.status_row - 2));
    // Status row: the file name at 49 to 60, the line number at 75 to 78,
    // column 80 a blank, all in the bar attribute.
    std::string status = rig.Row(c.status_row);
    EXPECT_EQ(status.substr(49, 12), "HANDBUCH.TXT");
    EXPECT_EQ(status.substr(61, 9), "schreiben");
    EXPECT_EQ(status.substr(75, 4), "0001");
    EXPECT_EQ(status[79], ' ');
    for (int col = 0; col < 80; ++col) EXPECT_EQ(rig.At(c.status_row, col).attr, 0x1F);
  }
  // On a colour adapter the monochrome segment gets nothing, and the other
  // way round.
  ViewerRig mono(testdoc::Numbered(3), {25, 80, true});
  EXPECT_TRUE(mono.sim.machine().Video(0xB800).empty());
}

TEST(StartUp, InstallsTheCriticalErrorHandlerAndExitPutsItBack) {
  sim::SimPc sim;
  auto bytes = testdoc::Make({"~00~22x"}, {.start_attr = 0x4E});
  Document doc(bytes);
  pc::CriticalVector before = sim.machine().GetCriticalVector();
  pc::CriticalVector during;
  sim.on_wait = [&](sim::SimPc& s) { during = s.machine().GetCriticalVector(); };
  sim.Type(kEsc);
  auto end = sim::RunUntilEnd(sim, [&](pc::Machine& m) { Viewer(m, doc).Run(); });
  EXPECT_EQ(end.kind, sim::RunEnd::Kind::kExit);
  EXPECT_EQ(end.code, 0);
  EXPECT_NE(during, before);
  ASSERT_NE(during.handler, nullptr);
  EXPECT_EQ(during.handler(during.context, pc::kCritDriveNotReady), pc::kCritFail);
  EXPECT_EQ(sim.machine().GetCriticalVector(), before);
  // Blinking on and a black border, whatever escapes set; the screen stays,
  // the cursor at the start of the status row.
  EXPECT_TRUE(sim.machine().Blink());
  EXPECT_EQ(sim.machine().Border(), 0);
  EXPECT_EQ(sim.RowText(1).substr(0, 1), "x");
  EXPECT_EQ(sim.machine().CursorRow(), 24);
  EXPECT_EQ(sim.machine().CursorCol(), 0);
}

// A check that says what it was asked, and what the screen showed then.
struct ScreenCheck : DocumentCheck {
  sim::SimPc* sim = nullptr;
  bool answer = true;
  int asked = 0;
  bool holds_lines = false;
  std::string row23;
  bool Whole(bool h) override {
    ++asked;
    holds_lines = h;
    row23 = sim->RowText(23);
    return answer;
  }
};

TEST(DocumentCheck, AskedOnceAfterTheFirstScreenAndTheIndexPass) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool answer;
    bool holds_lines;
    int code;
  };
  const Case cases[] = {
      {"whole", testdoc::Make(testdoc::Numbered(600)), true, true, 0},
      {"the check value does not match", testdoc::Make(testdoc::Numbered(600)), false, true,
       kExitDamaged},
      {"cut short", testdoc::Make(testdoc::Numbered(600), {.padding = 0, .line_count = 700}), false,
       false, kExitDamaged},
  };
  for (const Case& c : cases) {
    sim::SimPc sim;
    Document doc(c.bytes);
    ScreenCheck check;
    check.sim = &sim;
    check.answer = c.answer;
    sim.Type(kEsc);
    const pc::CriticalVector before = sim.machine().GetCriticalVector();
    auto end = sim::RunUntilEnd(sim, [&](pc::Machine& m) { Viewer(m, doc, &check).Run(); });
    EXPECT_EQ(end.kind, sim::RunEnd::Kind::kExit) << c.what;
    EXPECT_EQ(end.code, c.code) << c.what;
    EXPECT_EQ(check.asked, 1) << c.what;
    EXPECT_EQ(check.holds_lines, c.holds_lines) << c.what;
    EXPECT_EQ(check.row23.substr(0, 10), "Zeile 0022") << c.what << ": the first screen came first";
    EXPECT_EQ(sim.machine().GetCriticalVector(), before) << c.what;
    if (c.code == 0) {
      EXPECT_EQ(sim.RowText(23).substr(0, 10), "Zeile 0022") << c.what;
      continue;
    }
    // A damaged document is taken off the screen: every cell a blank in
    // attribute 07h, the cursor at the top left.
    for (int r = 0; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(sim.At(r, col), (pc::Cell{0x20, 0x07})) << c.what << " at " << r << "," << col;
      }
    }
    EXPECT_EQ(sim.machine().CursorRow(), 0) << c.what;
    EXPECT_EQ(sim.machine().CursorCol(), 0) << c.what;
  }
}

TEST(Redraw, FirstScreenIsDrawnBeforeTheIndexes) {
  sim::SimPc sim;
  auto bytes = testdoc::Make(testdoc::Numbered(600));
  Document doc(bytes);
  Viewer v(sim.machine(), doc);
  v.StartUp();
  EXPECT_FALSE(v.Store().Built());
  v.Enter(LoopEntry::kFullRedraw);
  EXPECT_TRUE(v.Store().Built());
  EXPECT_EQ(sim.RowText(23).substr(0, 10), "Zeile 0022");
}

TEST(Redraw, StatusRowShowsTopLinesUpTo9999AndBeyond) {
  ViewerRig rig(testdoc::Numbered(12000, 6));
  for (auto [top, shown] : std::vector<std::pair<uint16_t, std::string>>{{0, "Zle:0001"},
                                                                         {9998, "Zle:9999"},
                                                                         {9999, "Zle10000"},
                                                                         {11000, "Zle11001"},
                                                                         {5, "Zle:0006"}}) {
    rig.v.SetTopLine(top);
    rig.v.Redraw();
    EXPECT_EQ(rig.Row(24).substr(71, 8), shown);
  }
}

TEST(Redraw, CurrentAttributeCarriesAcrossLinesAndScreens) {
  // Like the product list: the first line sets 07, a coloured word brings
  // the attribute back to 07 at its end.
  std::vector<std::string> lines = {"~07"};
  for (int i = 1; i < 60; ++i) lines.push_back(i % 5 == 0 ? "~0CNeu~07 Preis" : "Text");
  lines[22] = "~4F Aktion";  // the last line of the first screen leaves 4F
  ViewerRig rig(lines, {}, {.start_attr = 0x70});
  EXPECT_EQ(rig.At(1, 0), (pc::Cell{' ', 0x07}));
  EXPECT_EQ(rig.At(6, 0), (pc::Cell{'N', 0x0C}));
  EXPECT_EQ(rig.At(6, 3), (pc::Cell{' ', 0x07}));
  EXPECT_EQ(rig.At(6, 79).attr, 0x07);
  EXPECT_EQ(rig.At(23, 1), (pc::Cell{'A', 0x4F}));
  // The next screen starts in the attribute the last row left.
  rig.Press(kDown);
  EXPECT_EQ(rig.At(1, 0), (pc::Cell{'T', 0x4F}));
  EXPECT_EQ(rig.At(4, 0), (pc::Cell{'T', 0x4F}));
  EXPECT_EQ(rig.At(5, 0), (pc::Cell{'N', 0x0C}));
  EXPECT_EQ(rig.At(23, 0), (pc::Cell{'T', 0x4F}));
  EXPECT_EQ(rig.v.Attribute(), 0x4F);
}

TEST(Redraw, ControlBytesOfTheDocumentAreCellsLikeAnyOther) {
  std::string line;
  for (int b = 1; b < 0x20; ++b) {
    if (b != 0x0D && b != 0x09) line += static_cast<char>(b);
  }
  line += "\x7F\x1B[31m";
  ViewerRig rig({line});
  std::string row = rig.Row(1);
  EXPECT_EQ(row.substr(0, line.size()), line);
}

TEST(Redraw, WideScreensShowBlanksPastTheLineBuffer) {
  ViewerRig rig({std::string(256, 'x')}, {25, 132, false});
  for (int i = 0; i < 22; ++i) rig.Press(kRight);
  EXPECT_EQ(rig.v.Offset(), 176);
  std::string row = rig.Row(1);
  EXPECT_EQ(row.substr(0, 80), std::string(80, 'x'));
  EXPECT_EQ(row.substr(80), std::string(52, ' '));
}

TEST(Keys, OnlyTheScanCodeCounts) {
  // S, Shift-S, Ctrl-S and Alt-S all reach the search prompt.
  for (pc::Key s : {Char('s'), Char('S'), Ctrl('s'), Alt('s')}) {
    ViewerRig rig(testdoc::Numbered(50));
    rig.Press({s, kEnter});  // empty input: the bell
    EXPECT_EQ(rig.Bells(), 1);
  }
  // The keypad's 8 with NumLock on scrolls up like Up.
  ViewerRig rig(testdoc::Numbered(50));
  rig.Press(kDown);
  EXPECT_EQ(rig.Press(pc::Key{0x48, '8'}), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 0);
}

TEST(Keys, KeysWithoutAnEntryDrawNothing) {
  ViewerRig rig(testdoc::Numbered(50));
  for (pc::Key k : {kShiftF1, kF11, Char('x'), Char('q'), pc::Key{0x00, 0x41}, pc::Key{0x00, 0x00},
                    pc::Key{0x86, 0x00}, pc::Key{0x8D, 0x00}}) {
    SCOPED_TRACE(testing::PrintToString(k.scan));
    EXPECT_EQ(rig.Press(k), LoopEntry::kNextKey);
  }
  EXPECT_EQ(rig.Bells(), 0);
  // F1 on a document without chapter markers redraws the unchanged screen.
  EXPECT_EQ(rig.Press(F(1)), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 0);
}

TEST(Keys, EscEndsTheViewer) {
  ViewerRig rig(testdoc::Numbered(5));
  rig.sim.Type(kEsc);
  EXPECT_EQ(rig.v.NextKey(), LoopEntry::kEnd);
}

TEST(Keys, AResizeIsNewGeometryAndAFullRedraw) {
  ViewerRig rig(testdoc::Numbered(100));
  rig.sim.Resize(50, 100);
  EXPECT_EQ(rig.v.NextKey(), LoopEntry::kFullRedraw);
  rig.v.Enter(LoopEntry::kFullRedraw);
  EXPECT_EQ(rig.v.StatusRow(), 49);
  EXPECT_EQ(rig.v.PageSize(), 47);
  EXPECT_EQ(rig.v.Columns(), 100);
  EXPECT_EQ(rig.Row(48).substr(0, 10), "Zeile 0047");
  EXPECT_EQ(rig.Row(49).substr(75, 4), "0001");
  EXPECT_EQ(rig.sim.machine().CursorRow(), 49);
}

}  // namespace
}  // namespace viewer
