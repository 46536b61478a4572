#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

struct ScrollCase {
  int lines;
  uint16_t from;
  pc::Key key;
  uint16_t top;
  LoopEntry entry;
};

std::string Describe(const ScrollCase& c) {
  return "N=" + std::to_string(c.lines) + " T=" + std::to_string(c.from) +
         " scan=" + std::to_string(c.key.scan);
}

TEST(Scrolling, LimitsAndLoopEntriesOn25Rows) {
  const ScrollCase cases[] = {
      // The manual's size: M = 1675.
      {1698, 0, kEnd, 1675, LoopEntry::kRedraw},
      {1698, 1670, kPgDn, 1675, LoopEntry::kRedraw},
      {1698, 1675, kDown, 1675, LoopEntry::kNextKey},
      {1698, 1674, kDown, 1675, LoopEntry::kRedraw},
      {1698, 100, kPgDn, 122, LoopEntry::kRedraw},
      {1698, 100, kPgUp, 78, LoopEntry::kRedraw},
      {1698, 1697, kDown, 1697, LoopEntry::kNextKey},  // beyond M after a jump
      {1698, 1697, kUp, 1696, LoopEntry::kRedraw},
      {1698, 1697, kPgDn, 1675, LoopEntry::kRedraw},
      {1698, 1697, kEnd, 1675, LoopEntry::kRedraw},
      {1698, 1697, kPgUp, 1675, LoopEntry::kRedraw},
      // The product list's size: M = 308.
      {331, 300, kPgDn, 308, LoopEntry::kRedraw},
      {331, 0, kEnd, 308, LoopEntry::kRedraw},
      {331, 10, kPgUp, 0, LoopEntry::kRedraw},
      {331, 0, kPgUp, 0, LoopEntry::kRedraw},
      {331, 0, kUp, 0, LoopEntry::kNextKey},
      {331, 5, kHome, 0, LoopEntry::kRedraw},
      // Exactly one screenful: M = 0.
      {23, 0, kDown, 0, LoopEntry::kNextKey},
      {23, 0, kPgDn, 0, LoopEntry::kNextKey},
      {23, 0, kEnd, 0, LoopEntry::kRedraw},
      // M = 1.
      {24, 0, kDown, 1, LoopEntry::kRedraw},
      {24, 1, kDown, 1, LoopEntry::kNextKey},
      {24, 0, kPgDn, 1, LoopEntry::kRedraw},
      {24, 0, kEnd, 1, LoopEntry::kRedraw},
      // Fewer lines than text rows: M = -13.
      {10, 0, kDown, 0, LoopEntry::kNextKey},
      {10, 0, kPgDn, 0, LoopEntry::kNextKey},
      {10, 0, kEnd, 0, LoopEntry::kRedraw},
      {10, 3, kEnd, 3, LoopEntry::kRedraw},
      // No lines at all.
      {0, 0, kDown, 0, LoopEntry::kNextKey},
      {0, 0, kPgDn, 0, LoopEntry::kNextKey},
      {0, 0, kEnd, 0, LoopEntry::kRedraw},
      {0, 0, kPgUp, 0, LoopEntry::kRedraw},
      {0, 0, kUp, 0, LoopEntry::kNextKey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c));
    ViewerRig rig(testdoc::Numbered(c.lines));
    rig.v.SetTopLine(c.from);
    EXPECT_EQ(rig.Press(c.key), c.entry);
    EXPECT_EQ(rig.v.TopLine(), c.top);
    if (c.entry == LoopEntry::kRedraw) {
      EXPECT_EQ(rig.StatusLine(),
                std::string(4 - std::to_string(c.top + 1).size(), '0') + std::to_string(c.top + 1));
    }
  }
}

TEST(Scrolling, TheLastLineSitsOnTheLastTextRow) {
  ViewerRig rig(testdoc::Numbered(1698));
  rig.Press(kEnd);
  EXPECT_EQ(rig.Row(23).substr(0, 10), "Zeile 1697");
  EXPECT_EQ(rig.StatusLine(), "1676");
  // A document of 10 lines leaves rows 11 to 23 blank.
  ViewerRig small(testdoc::Numbered(10));
  EXPECT_EQ(small.Row(10).substr(0, 10), "Zeile 0009");
  for (int r = 11; r <= 23; ++r) EXPECT_EQ(small.Row(r), std::string(80, ' '));
}

TEST(Scrolling, SidewaysInStepsOf8UpTo176) {
  std::string wide;
  for (int i = 0; i < 26; ++i) wide += std::string(10, static_cast<char>('a' + i));
  ViewerRig rig({wide});
  EXPECT_EQ(rig.Press(kLeft), LoopEntry::kRedraw);  // at 0 it still redraws
  EXPECT_EQ(rig.v.Offset(), 0);
  for (int i = 1; i <= 23; ++i) {
    EXPECT_EQ(rig.Press(kRight), LoopEntry::kRedraw);
    EXPECT_EQ(rig.v.Offset(), std::min(8 * i, 176));
  }
  EXPECT_EQ(rig.Row(1).substr(0, 4), "rrrr");   // cell 176 on column 0
  EXPECT_EQ(rig.Row(1).substr(76, 4), "zzzz");  // cell 255 on column 79
  rig.Press(kLeft);
  EXPECT_EQ(rig.v.Offset(), 168);
  // End and the page keys leave the offset; Home resets both.
  rig.Press(kEnd);
  EXPECT_EQ(rig.v.Offset(), 168);
  rig.Press(kHome);
  EXPECT_EQ(rig.v.Offset(), 0);
  EXPECT_EQ(rig.v.TopLine(), 0);
}

TEST(Scrolling, FiftyRowsUseTheirOwnPage) {
  ViewerRig rig(testdoc::Numbered(1698), {50, 80, false});
  rig.Press(kPgDn);
  EXPECT_EQ(rig.v.TopLine(), 47);
  rig.Press(kEnd);
  EXPECT_EQ(rig.v.TopLine(), 1698 - 48);
  EXPECT_EQ(rig.Row(48).substr(0, 10), "Zeile 1697");
}

TEST(Scrolling, LargeDocumentsScrollWithoutWrapping) {
  ViewerRig rig(testdoc::Numbered(65535, 4));
  rig.Press(kEnd);
  EXPECT_EQ(rig.v.TopLine(), 65535 - 23);
  rig.v.SetTopLine(40000);
  rig.Press(kPgUp);
  EXPECT_EQ(rig.v.TopLine(), 40000 - 22);
  rig.Press(kDown);
  EXPECT_EQ(rig.v.TopLine(), 40000 - 21);
  rig.v.SetTopLine(65534);
  EXPECT_EQ(rig.Press(kPgDn), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 65535 - 23);
}

// Keys typed ahead: the screen is presented only once no key waits, and
// the final screen and the bells are those of the keys taken one by one.
TEST(KeyBurst, OneFrameForKeysTypedAheadWithTheSameScreenAndBells) {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) lines.push_back("Zeile " + std::to_string(i));
  const auto bytes = testdoc::Make(lines);
  const std::vector<pc::Key> keys = {kPgDn, kPgDn, kDown, Char('w'), kPgDn, kUp, kRight, kEsc};
  struct Seen {
    int presents;
    int bells;
    std::vector<std::string> rows;
  };
  auto run = [&](bool typed_ahead) {
    sim::SimPc sim;
    Document doc(bytes);
    sim.typed_ahead = typed_ahead;
    for (pc::Key k : keys) sim.Type(k);
    const auto end = sim::RunUntilEnd(sim, [&](pc::Machine& m) { Viewer(m, doc).Run(); });
    EXPECT_EQ(end.kind, sim::RunEnd::Kind::kExit);
    Seen seen{sim.presents, sim.machine().BellCount(), {}};
    for (int r = 0; r < 25; ++r) seen.rows.push_back(sim.RowText(r));
    return seen;
  };
  const Seen one_by_one = run(false);
  const Seen burst = run(true);
  EXPECT_EQ(burst.rows, one_by_one.rows);
  EXPECT_EQ(burst.bells, 1);  // W without a search string
  EXPECT_EQ(one_by_one.bells, 1);
  // One by one: the first screen before the index pass, one frame before
  // each key and one at the exit. In a burst: the first screen, and the
  // one at the exit.
  EXPECT_EQ(one_by_one.presents, 2 + static_cast<int>(keys.size()));
  EXPECT_EQ(burst.presents, 2);
}

}  // namespace
}  // namespace viewer
