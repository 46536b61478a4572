#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

// A document of n lines with contents entries on the given lines.
std::vector<std::string> WithEntries(int n, std::vector<int> entries) {
  auto lines = testdoc::Numbered(n);
  for (int e : entries) lines[e] = "~#IEintrag " + std::to_string(e);
  return lines;
}

// The rows of the list as the screen showed them while it waited for the
// key after `keys_before` keys inside the list.
struct ListShot {
  std::vector<std::string> rows;
  std::vector<uint8_t> attrs;  // attribute of column 0 of each row
};

class ContentsRig : public ViewerRig {
 public:
  using ViewerRig::ViewerRig;
  // Opens the list, presses the keys and takes a picture before each wait.
  LoopEntry Run(const std::vector<pc::Key>& keys) {
    shots.clear();
    sim.on_wait = [this](sim::SimPc& s) {
      ListShot shot;
      for (int r = 0; r < s.machine().Rows(); ++r) {
        shot.rows.push_back(s.RowText(r));
        shot.attrs.push_back(s.At(r, 0).attr);
      }
      shots.push_back(shot);
    };
    sim.Type(Char('i'));
    for (pc::Key k : keys) sim.Type(k);
    LoopEntry e = v.NextKey();
    v.Enter(e);
    sim.on_wait = nullptr;
    return e;
  }
  std::vector<ListShot> shots;  // shots[0]: before the I key
};

TEST(ContentsList, FirstShowing) {
  ContentsRig rig(WithEntries(100, {10, 20, 30}));
  rig.Run({kEsc});
  ASSERT_EQ(rig.shots.size(), 2u);
  const ListShot& s = rig.shots[1];
  for (int r = 1; r <= 8; ++r) {
    EXPECT_EQ(s.rows[r], std::string(80, ' '));
    EXPECT_EQ(s.attrs[r], 0x30);
  }
  EXPECT_EQ(s.rows[9].substr(0, 11), "Eintrag 10 ");
  EXPECT_EQ(s.attrs[9], 0x70);
  EXPECT_EQ(s.rows[10].substr(0, 10), "Eintrag 20");
  EXPECT_EQ(s.attrs[10], 0x30);
  EXPECT_EQ(s.rows[11].substr(0, 10), "Eintrag 30");
  // The status row is the last list row; the title row stays.
  EXPECT_EQ(s.rows[24], std::string(80, ' '));
  EXPECT_EQ(s.attrs[24], 0x30);
  EXPECT_EQ(s.rows[0].substr(0, 5), "Titel");
  EXPECT_EQ(s.attrs[0], 0x1F);
}

TEST(ContentsList, ThreeEntriesWithTheLastSelected) {
  ContentsRig rig(WithEntries(100, {10, 20, 30}));
  rig.Run({kEnd, kEsc});
  const ListShot& s = rig.shots[2];
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(s.rows[r], std::string(80, ' '));
  EXPECT_EQ(s.rows[7].substr(0, 10), "Eintrag 10");
  EXPECT_EQ(s.rows[8].substr(0, 10), "Eintrag 20");
  EXPECT_EQ(s.rows[9].substr(0, 10), "Eintrag 30");
  EXPECT_EQ(s.attrs[9], 0x70);
  for (int r = 10; r <= 24; ++r) EXPECT_EQ(s.rows[r], std::string(80, ' '));
}

TEST(ContentsList, SelectionKeys) {
  struct Case {
    const char* name;
    int16_t from;
    pc::Key key;
    int16_t to;
  };
  const Case cases[] = {
      {"End", 0, kEnd, 9},
      {"Home", 7, kHome, 0},
      {"PgDn from 5", 5, kPgDn, 9},
      {"PgUp from 5", 5, kPgUp, 0},
      {"Down at the last", 9, kDown, 9},
      {"Up at the first", 0, kUp, 0},
      {"Up", 4, kUp, 3},
      {"Down", 4, kDown, 5},
      {"I moves down", 4, Char('i'), 5},
      {"Space moves down", 4, kSpace, 5},
      {"Left moves down", 4, kLeft, 5},
      {"F1 moves down", 4, F(1), 5},
  };
  std::vector<int> entries;
  for (int i = 0; i < 10; ++i) entries.push_back(5 + 7 * i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ContentsRig rig(WithEntries(200, entries));
    // Reach the start selection first.
    std::vector<pc::Key> keys(static_cast<size_t>(c.from), kDown);
    keys.push_back(c.key);
    keys.push_back(kEsc);
    EXPECT_EQ(rig.Run(keys), LoopEntry::kStatusClearRedraw);
    EXPECT_EQ(rig.v.ContentsSelection(), c.to);
    // The list was drawn after every key: the selected entry on row 9.
    const std::string entry = "Eintrag " + std::to_string(5 + 7 * c.to) + " ";
    EXPECT_EQ(rig.shots.back().rows[9].substr(0, entry.size()), entry);
  }
}

TEST(ContentsList, EnterJumpsAndTheSelectionIsKept) {
  ContentsRig rig(WithEntries(100, {10, 20, 95}));
  rig.v.SetOffset(16);
  EXPECT_EQ(rig.Run({kDown, kDown, kEnter}), LoopEntry::kStatusClearRedraw);
  EXPECT_EQ(rig.v.TopLine(), 95);  // not limited to the last screenful
  EXPECT_EQ(rig.StatusLine(), "0096");
  EXPECT_EQ(rig.Row(5), std::string(80, ' '));  // past the document's end
  EXPECT_EQ(rig.Press(kDown), LoopEntry::kNextKey);
  // The next showing starts at the kept selection; Ctrl-M is Enter too.
  rig.Run({kUp, pc::Key{0x32, 0x0D}});
  EXPECT_EQ(rig.v.TopLine(), 20);
  EXPECT_EQ(rig.v.Offset(), 16);
}

TEST(ContentsList, EscChangesNothing) {
  auto lines = WithEntries(100, {10, 20, 30});
  lines[3] = "~4Fbunt";
  ContentsRig rig(lines);
  rig.Press(kDown);
  rig.Press(kRight);
  const uint8_t attr = rig.v.Attribute();
  ASSERT_EQ(attr, 0x4F);
  EXPECT_EQ(rig.Run({kDown, kEsc}), LoopEntry::kStatusClearRedraw);
  EXPECT_EQ(rig.v.TopLine(), 1);
  EXPECT_EQ(rig.v.Offset(), 8);
  EXPECT_FALSE(rig.v.ContentsMode());
  // The text screen as before, the status row with its text again.
  EXPECT_EQ(rig.Row(1).substr(0, 10), "01        ");
  EXPECT_EQ(rig.Row(24).substr(1, 8), "Esc=Ende");
  EXPECT_EQ(rig.StatusLine(), "0002");
  EXPECT_EQ(rig.At(24, 79), (pc::Cell{' ', 0x1F}));
}

TEST(ContentsList, RowsShowTheOffsetAndIgnoreEscapes) {
  auto lines = testdoc::Numbered(50);
  lines[40] = "~#I0123456789ABCDEFGH~0Cxyz~00~22";  // never on the text screen
  ContentsRig rig(lines);
  rig.v.SetOffset(16);
  rig.Run({kEsc});
  const ListShot& s = rig.shots[1];
  EXPECT_EQ(s.rows[9].substr(0, 8), "GHxyz   ");
  EXPECT_EQ(s.attrs[9], 0x70);
  EXPECT_TRUE(rig.sim.machine().Blink());
  EXPECT_EQ(rig.sim.machine().Border(), 0);
}

TEST(ContentsList, NoHighlightInTheList) {
  ContentsRig rig(WithEntries(100, {10, 20}));
  rig.Search("eintrag");
  ASSERT_EQ(rig.v.TopLine(), 6);
  rig.Run({kEsc});
  EXPECT_EQ(rig.shots[1].attrs[9], 0x70);
  EXPECT_EQ(rig.shots[1].attrs[10], 0x30);
  EXPECT_EQ(rig.At(5, 0).attr, 0x70 ^ 0x80);  // the text window highlights again
}

TEST(ContentsList, AnEmptyListOnlyRedraws) {
  ContentsRig rig(testdoc::Numbered(40));
  EXPECT_EQ(rig.Run({}), LoopEntry::kRedraw);
  EXPECT_EQ(rig.shots.size(), 1u);
}

TEST(ChapterKeys, JumpToTheFirstMarkedLine) {
  auto lines = testdoc::Numbered(200);
  lines[40] = "~#3Kapitel drei";
  lines[90] = "~#3Noch einmal drei";
  lines[150] = "~#0Anhang";
  lines[60] = "~#IInhalt, kein Kapitel";
  lines[70] = "Mitten ~#5 im Satz";
  lines[190] = "~#9Am Ende";
  ViewerRig rig(lines);
  struct Case {
    pc::Key key;
    uint16_t top;
  };
  const Case cases[] = {{F(3), 40}, {F(10), 150}, {F(5), 150}, {F(9), 190}, {F(1), 190}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key.scan);
    EXPECT_EQ(rig.Press(c.key), LoopEntry::kRedraw);
    EXPECT_EQ(rig.v.TopLine(), c.top);
  }
  EXPECT_EQ(rig.StatusLine(), "0191");
  EXPECT_EQ(rig.Row(1).substr(0, 8), "Am Ende ");
  rig.Press(F(3));
  EXPECT_EQ(rig.StatusLine(), "0041");
  // A contents line is no chapter, a chapter line no contents entry.
  EXPECT_EQ(rig.v.Store().ContentsCount(), 1);
  EXPECT_EQ(rig.v.FindChapterLine(3), 40);
  EXPECT_FALSE(rig.v.FindChapterLine(5).has_value());
}

TEST(ChapterKeys, OnAnEmptyDocumentRedrawUnchanged) {
  ViewerRig rig(std::vector<std::string>{});
  for (int f = 1; f <= 10; ++f) {
    EXPECT_EQ(rig.Press(F(f)), LoopEntry::kRedraw);
    EXPECT_EQ(rig.v.TopLine(), 0);
  }
}

}  // namespace
}  // namespace viewer
