// The pager: the keys, search and status row of shown text.
#include <gtest/gtest.h>

#include "viewer_fixture.h"

namespace viewer {
namespace {

using namespace sim::keys;

// The file name set here is the one that F2 writes and that the status row shows.
testdoc::Options TextOptions(uint8_t start_attr = 0x70) {
  testdoc::Options o;
  o.start_attr = start_attr;
  o.file_name = "PG.TXT";
  return o;
}

// A pager over numbered lines ("Zeile 0000.") with words put on some.
struct PagerRig : ViewerRig {
  // The base class needs the finished document, so the lines come from a static function that can
  // run before this object exists.
  explicit PagerRig(int n, std::vector<std::pair<int, std::string>> words = {},
                    pc::Machine::Config config = {}, uint8_t start_attr = 0x70)
      : ViewerRig(testdoc::Make(Lines(n, words), TextOptions(start_attr)), config, KeySet::kPager) {
  }
  // Each word goes behind a blank at the end of its line. "Zeile 0002" has ten characters, so the
  // first word starts at column 11, which the expected marks below rely on. A line number must be
  // less than n, and one line may be given several words.
  static std::vector<std::string> Lines(int n, const std::vector<std::pair<int, std::string>>& w) {
    auto lines = testdoc::Numbered(n);
    for (const auto& [line, text] : w) lines[static_cast<size_t>(line)] += " " + text;
    return lines;
  }
  // All keys are queued first, because a single NextKey call reads the prompt key, the text and
  // the Enter. Enter then redraws, so the caller can check the rows at once. An empty text leaves
  // just the prompt key and Enter.
  LoopEntry SearchFor(char how, const std::string& text) {
    sim.Type(Char(static_cast<uint8_t>(how)));
    sim.TypeText(text);
    sim.Type(kEnter);
    LoopEntry e = v.NextKey();
    v.Enter(e);
    return e;
  }
  std::string Status() const { return Row(v.StatusRow()).substr(0, kStatusLength); }
  // The columns of a row shown in the attribute `attr`.
  std::string Marked(int row, uint8_t attr) const {
    // The dots after the last mark are cut off. Without any mark find_last_of gives npos, and npos
    // + 1 wraps to 0, so the result is the empty string.
    std::string cols;
    for (int c = 0; c < 80; ++c) cols += At(row, c).attr == attr ? '^' : '.';
    return cols.substr(0, cols.find_last_of('^') + 1);
  }
};

std::string KeyName(pc::Key k) {
  return "scan " + std::to_string(k.scan) + " char " + std::to_string(k.ch);
}

TEST(PagerKeys, MoveTheWindowAsAPagerDoes) {
  // 100 lines on 25 rows: 23 text rows, a page of 22, half a page 11; the
  // last line reaches the last row at top line 77.
  struct Case {
    // The entry tells whether anything moved: kRedraw for a new top line, kNextKey when the key
    // does nothing or the window is already at that end.
    pc::Key key;
    uint16_t from;
    uint16_t top;
    LoopEntry entry;
  };
  // Moves are clamped at both ends: f from 70 would reach 92 and stops at 77, b from 5 would reach
  // -17 and stops at 0. Near the ends a key still gives kRedraw as long as it moves at least one
  // line, and kNextKey once it can't.
  const Case cases[] = {
      {Char('j'), 10, 11, LoopEntry::kRedraw},  {Char('J'), 10, 11, LoopEntry::kRedraw},
      {Char('e'), 10, 11, LoopEntry::kRedraw},  {Ctrl('e'), 10, 11, LoopEntry::kRedraw},
      {Ctrl('n'), 10, 11, LoopEntry::kRedraw},  {kEnter, 10, 11, LoopEntry::kRedraw},
      {kDown, 10, 11, LoopEntry::kRedraw},      {Char('j'), 77, 77, LoopEntry::kNextKey},
      {Char('k'), 10, 9, LoopEntry::kRedraw},   {Char('y'), 10, 9, LoopEntry::kRedraw},
      {Ctrl('p'), 10, 9, LoopEntry::kRedraw},   {kUp, 10, 9, LoopEntry::kRedraw},
      {Char('k'), 0, 0, LoopEntry::kNextKey},   {Char('p'), 10, 10, LoopEntry::kNextKey},
      {Char('f'), 10, 32, LoopEntry::kRedraw},  {Ctrl('f'), 10, 32, LoopEntry::kRedraw},
      {kSpace, 10, 32, LoopEntry::kRedraw},     {Char('z'), 10, 32, LoopEntry::kRedraw},
      {kPgDn, 10, 32, LoopEntry::kRedraw},      {Char('f'), 70, 77, LoopEntry::kRedraw},
      {Char('b'), 40, 18, LoopEntry::kRedraw},  {Ctrl('b'), 40, 18, LoopEntry::kRedraw},
      {Char('w'), 40, 18, LoopEntry::kRedraw},  {kPgUp, 40, 18, LoopEntry::kRedraw},
      {Char('b'), 5, 0, LoopEntry::kRedraw},    {Char('d'), 10, 21, LoopEntry::kRedraw},
      {Ctrl('d'), 10, 21, LoopEntry::kRedraw},  {Char('d'), 70, 77, LoopEntry::kRedraw},
      {Char('d'), 77, 77, LoopEntry::kNextKey}, {Char('u'), 40, 29, LoopEntry::kRedraw},
      {Ctrl('u'), 40, 29, LoopEntry::kRedraw},  {Char('u'), 5, 0, LoopEntry::kRedraw},
      {Char('u'), 0, 0, LoopEntry::kNextKey},   {Char('g'), 50, 0, LoopEntry::kRedraw},
      {Char('<'), 50, 0, LoopEntry::kRedraw},   {kHome, 50, 0, LoopEntry::kRedraw},
      {Char(','), 50, 50, LoopEntry::kNextKey}, {Ctrl('g'), 50, 50, LoopEntry::kNextKey},
      {Char('G'), 10, 77, LoopEntry::kRedraw},  {Char('>'), 10, 77, LoopEntry::kRedraw},
      {kEnd, 10, 77, LoopEntry::kRedraw},       {Char('.'), 10, 10, LoopEntry::kNextKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KeyName(c.key) + " from " + std::to_string(c.from));
    PagerRig rig(100);
    rig.v.SetTopLine(c.from);
    rig.v.Redraw();
    EXPECT_EQ(rig.Press(c.key), c.entry);
    EXPECT_EQ(rig.v.TopLine(), c.top);
    // Row 1 is the first text row and so shows the top line. The number is padded to the four
    // digits of the document's lines: top 9 gives "Zeile 0009".
    EXPECT_EQ(
        rig.Row(1).substr(0, 10),
        "Zeile " + std::string(4 - std::to_string(c.top).size(), '0') + std::to_string(c.top));
  }
}

TEST(PagerKeys, QuitSidewaysAndTheFirstColumn) {
  for (pc::Key k : {Char('q'), Char('Q'), kEsc}) {
    PagerRig rig(10);
    EXPECT_EQ(rig.Press(k), LoopEntry::kEnd) << KeyName(k);
  }
  PagerRig rig(100);
  rig.Press(kRight);
  rig.Press(kRight);
  EXPECT_EQ(rig.v.Offset(), 16);
  // The lines are ten characters long, so with 16 columns shifted out nothing of them is left.
  EXPECT_EQ(rig.Row(1).substr(0, 2), "  ");
  rig.Press(kLeft);
  EXPECT_EQ(rig.v.Offset(), 8);
  // The top line is 0 already, so what g changes here is the sideways offset.
  rig.Press(Char('g'));
  EXPECT_EQ(rig.v.Offset(), 0);
}

TEST(PagerKeys, NoKeyButF9AndF2PrintsOrWrites) {
  std::vector<pc::Key> keys;
  // This includes the control characters below the blank, typed as plain characters, besides the
  // Ctrl and Alt keys added next.
  for (int b = 1; b < 0x7F; ++b) keys.push_back(Char(static_cast<uint8_t>(b)));
  for (char l = 'a'; l <= 'z'; ++l) {
    keys.push_back(Ctrl(l));
    keys.push_back(Alt(l));
  }
  for (int f = 1; f <= 10; ++f) {
    // F2 and F9 are left out since they do write and print; both are checked on their own at the
    // end.
    if (f != 2 && f != 9) keys.push_back(F(f));
  }
  keys.insert(keys.end(), {kF11, kShiftF1, kDel, kBackspace, kHome, kEnd, kPgUp, kPgDn});
  for (pc::Key k : keys) {
    SCOPED_TRACE(KeyName(k));
    PagerRig rig(100, {{3, "d"}});
    // An Enter after each key ends a prompt or the help screen it opens.
    rig.Press({k, kEnter});
    EXPECT_TRUE(rig.sim.printed.empty());
    EXPECT_EQ(rig.sim.writes, 0);
    EXPECT_FALSE(rig.sim.FileBytes("PG.TXT").has_value());
    EXPECT_TRUE(rig.sim.execs.empty());
  }
  PagerRig print(3);
  print.Press(F(9));
  const std::string printed(print.sim.printed.begin(), print.sim.printed.end());
  EXPECT_EQ(printed, "Zeile 0000\r\nZeile 0001\r\nZeile 0002\r\n\f");
  PagerRig write(3);
  write.Press(F(2));
  ASSERT_TRUE(write.sim.FileBytes("PG.TXT").has_value());
  // Three lines of ten characters with CR LF make 36 bytes; unlike the printout, the file has no
  // form feed.
  EXPECT_EQ(write.sim.FileBytes("PG.TXT")->size(), 36u);
}

TEST(PagerKeys, HelpScreenLeftByAnyKey) {
  for (pc::Key open : {Char('h'), Char('H'), F(1)}) {
    SCOPED_TRACE(KeyName(open));
    PagerRig rig(100);
    rig.v.SetTopLine(5);
    // The key that leaves the help does nothing else: G does not move.
    rig.sim.on_wait = [&](sim::SimPc& s) {
      if (s.KeysLeft() == 1) {
        EXPECT_EQ(rig.Row(1).substr(0, 7), " Tasten");
        EXPECT_EQ(rig.Status().substr(0, 7), " Hilfe:") << rig.Status();
        bool names_print = false;
        // find gives 0 only when the row begins with " F9 ", so a mention further along a row does
        // not count.
        for (int r = 1; r < 24; ++r) names_print |= rig.Row(r).find(" F9 ") == 0;
        EXPECT_TRUE(names_print);
      }
    };
    EXPECT_EQ(rig.Press({open, Char('G')}), LoopEntry::kFullRedraw);
    rig.sim.on_wait = nullptr;
    EXPECT_EQ(rig.v.TopLine(), 5);
    EXPECT_EQ(rig.Row(1).substr(0, 10), "Zeile 0005");
    EXPECT_EQ(rig.Status().substr(0, 7), " q=Ende");
  }
}

TEST(PagerKeys, CtrlLRepaintsAndCtrlZStops) {
  PagerRig rig(100);
  // The plain letter does nothing and must not count as Ctrl-L, so the count of forgets is still 0
  // here.
  EXPECT_EQ(rig.Press(Char('l')), LoopEntry::kNextKey);
  EXPECT_EQ(rig.sim.forgets, 0);
  EXPECT_EQ(rig.Press(Ctrl('l')), LoopEntry::kFullRedraw);
  EXPECT_EQ(rig.sim.forgets, 1);
  EXPECT_EQ(rig.Press(Ctrl('z')), LoopEntry::kFullRedraw);
  EXPECT_EQ(rig.sim.stops, 1);
  EXPECT_EQ(rig.v.TopLine(), 0);
  // The screen was presented before the stop: the shell's job control finds
  // the terminal showing it.
  EXPECT_GT(rig.sim.presents, 0);
}

TEST(PagerKeys, DocumentsKeepTheirKeys) {
  // The pager's letters do nothing on a document; D prints it.
  ViewerRig rig(testdoc::Numbered(100));
  // D is missing from this list because it prints on a document, as checked at the end.
  for (char c : std::string("jkfbgGqnu<>/?")) {
    EXPECT_EQ(rig.Press(Char(static_cast<uint8_t>(c))), LoopEntry::kNextKey) << c;
  }
  EXPECT_EQ(rig.v.TopLine(), 0);
  EXPECT_TRUE(rig.sim.printed.empty());
  rig.Press(Char('d'));
  EXPECT_FALSE(rig.sim.printed.empty());
}

// ---------------------------------------------------------------- search

TEST(PagerSearch, ForwardBackwardAndRepeat) {
  PagerRig rig(200, {{3, "foo"}, {40, "foo"}, {150, "Foo"}});
  // The match on the screen shown is found: its line comes to the top.
  EXPECT_EQ(rig.SearchFor('/', "foo"), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 3);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 40);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 150);
  // N goes against the direction of the last search without changing it: after 150 it gives 40.
  rig.Press(Char('N'));
  EXPECT_EQ(rig.v.TopLine(), 40);
  EXPECT_EQ(rig.Bells(), 0);
  // Backward from line 100: line 40, then n goes on backward, N forward.
  rig.v.SetTopLine(100);
  rig.SearchFor('?', "foo");
  EXPECT_EQ(rig.v.TopLine(), 40);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 3);
  rig.Press(Char('N'));
  EXPECT_EQ(rig.v.TopLine(), 40);
  // An empty line repeats the last search in the prompt's direction.
  rig.SearchFor('/', "");
  EXPECT_EQ(rig.v.TopLine(), 150);
  EXPECT_EQ(rig.Bells(), 0);
  // S is the forward search too.
  rig.v.SetTopLine(0);
  rig.Press({Char('S'), Char('f'), Char('o'), Char('o'), kEnter});
  EXPECT_EQ(rig.v.TopLine(), 3);
}

TEST(PagerSearch, BackwardOverManyBlocksOfLines) {
  // Matches at both ends of an index block and on every line of another.
  std::vector<std::pair<int, std::string>> words = {{0, "x"}, {255, "x"}, {256, "x"}};
  for (int l = 1000; l < 1300; ++l) words.push_back({l, "x"});
  PagerRig rig(2000, words);
  rig.v.SetTopLine(1999);
  rig.SearchFor('?', "x");
  EXPECT_EQ(rig.v.TopLine(), 1299);
  // The top line itself holds a match, but n looks only at lines before it, so it skips 1000 and
  // finds 256. The step from 256 to 255 then crosses the edge between two blocks.
  rig.v.SetTopLine(1000);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 256);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 255);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 0);
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 0);
  EXPECT_EQ(rig.Bells(), 1);
}

TEST(PagerSearch, AMissSaysSoOnTheStatusRowUntilTheNextKey) {
  PagerRig rig(100, {{50, "foo"}});
  rig.v.SetTopLine(60);
  rig.SearchFor('/', "foo");
  EXPECT_EQ(rig.v.TopLine(), 60);
  EXPECT_EQ(rig.Bells(), 1);
  EXPECT_EQ(rig.Status().substr(0, 21), " Nicht gefunden: FOO ");
  // The line count stays on the right.
  EXPECT_NE(rig.Status().find("Zeile 61/100"), std::string::npos);
  // P has no function and gives kNextKey elsewhere. Here it gives kRedraw, because the message has
  // to be replaced by the usual status text.
  EXPECT_EQ(rig.Press(Char('p')), LoopEntry::kRedraw);
  EXPECT_EQ(rig.Status().substr(0, 7), " q=Ende");

  // Without an earlier search n has nothing to repeat; it rings and says so instead of looking for
  // an empty text.
  PagerRig none(100);
  none.Press(Char('n'));
  EXPECT_EQ(none.Bells(), 1);
  EXPECT_EQ(none.Status().substr(0, 19), " Noch kein Suchtext");
}

TEST(PagerSearch, EveryMatchInEveryRowInReverseVideo) {
  PagerRig rig(100, {{2, "ab ab"}, {3, "xabab"}, {4, "AB"}, {30, "ab"}});
  rig.SearchFor('/', "ab");
  EXPECT_EQ(rig.v.TopLine(), 2);
  // Rows 1 to 3 hold lines 2 to 4; 0x70 reversed is 0x07.
  EXPECT_EQ(rig.Marked(1, 0x07), "...........^^.^^");
  EXPECT_EQ(rig.Marked(2, 0x07), "............^^^^");
  EXPECT_EQ(rig.Marked(3, 0x07), "...........^^");
  EXPECT_EQ(rig.Marked(4, 0x07), "");
  EXPECT_EQ(rig.Marked(29, 0x07), "");
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 3);
  EXPECT_EQ(rig.Marked(1, 0x07), "............^^^^");
  rig.Press(Char('n'));
  rig.Press(Char('n'));
  EXPECT_EQ(rig.v.TopLine(), 30);
  EXPECT_EQ(rig.Marked(1, 0x07), "...........^^");
}

TEST(PagerSearch, MarksShowOnEveryAttributeAndAdapter) {
  struct Case {
    bool mono;
    uint8_t attr;
    uint8_t marked;
  };
  // The marked attribute swaps the two halves and clears the top bit: 0x1E becomes 0xE1 and then
  // 0x61, 0x4F becomes 0x74. Where that would not show, a fixed pair is used: 0x77 would stay 0x77
  // and gives 0x07, 0x00 gives 0x70. On the mono adapter 0x01 gives 0x70 and not the swapped 0x10.
  const Case cases[] = {
      {false, 0x70, 0x07}, {false, 0x07, 0x70}, {false, 0x1E, 0x61}, {false, 0x4F, 0x74},
      {false, 0x77, 0x07}, {false, 0x00, 0x70}, {true, 0x07, 0x70},  {true, 0x70, 0x07},
      {true, 0x0F, 0x70},  {true, 0x01, 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mono ? "mono " : "colour ") + std::to_string(c.attr));
    pc::Machine::Config config;
    config.mono = c.mono;
    PagerRig rig(100, {{2, "ab"}}, config, c.attr);
    rig.SearchFor('/', "ab");
    EXPECT_EQ(rig.Marked(1, c.marked), "...........^^");
    // The blank just before the word keeps its own attribute, so the mark starts exactly at column
    // 11.
    EXPECT_EQ(rig.At(1, 10).attr, c.attr);
  }
}

// ---------------------------------------------------------------- status row

TEST(PagerStatus, TopLineOfTheLengthAndHowFarThrough) {
  struct Case {
    int lines;
    uint16_t top;
    std::string right;
  };
  const Case cases[] = {
      {100, 0, " Zeile 1/100  23% "},
      {100, 77, " Zeile 78/100 100% "},
      {10, 0, " Zeile 1/10 100% "},
      {12345, 6000, " Zeile 6001/12345  48% "},
      {65535, 65512, " Zeile 65513/65535 100% "},
      {0, 0, " Zeile 0/0 100% "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.right);
    PagerRig rig(c.lines);
    rig.v.SetTopLine(c.top);
    rig.v.Redraw();
    const std::string status = rig.Status();
    // The right part ends at the end of the status text whatever its length, so it is compared
    // from the back.
    EXPECT_EQ(status.substr(status.size() - c.right.size()), c.right);
    EXPECT_EQ(status.substr(0, 42), " q=Ende,/=Suche,h=Hilfe,F2=PG.TXT schreibe");
  }
}

}  // namespace
}  // namespace viewer

// ---------------------------------------------------------------- a text as it arrives

namespace viewer {
namespace {

// A text that arrives in batches of lines: each Take brings what has
// "arrived" (the batches released), each WaitMore the next batch.
class BatchFeed final : public TextFeed {
 public:
  BatchFeed(Document& doc, std::vector<std::vector<std::string>> batches)
      : doc_(doc), batches_(std::move(batches)) {}
  // Releases one more batch without handing it over; the document grows only at the next Take or
  // WaitMore.
  void Arrive() { ++arrived_; }
  // Adds each released batch not yet added and returns true if there was one. The second bound
  // keeps extra calls of Arrive from running past the last batch.
  bool Take() override {
    bool grown = false;
    while (next_ < arrived_ && next_ < batches_.size()) grown |= AddBatch();
    return grown;
  }
  // Hands over the next batch even if it was not released, which stands for blocking until it
  // comes. At the end of the text it returns false and counts no wait, so waits tells how often
  // the viewer had to block for more.
  bool WaitMore() override {
    if (next_ >= batches_.size()) return false;
    ++waits;
    // Keeps arrived_ from falling behind next_; otherwise a later Arrive would release a batch
    // that has already been added and Take would find nothing new.
    arrived_ = std::max(arrived_, next_ + 1);
    return AddBatch();
  }
  bool Ended() const override { return next_ >= batches_.size(); }
  int waits = 0;
  std::vector<uint8_t> bytes;

 private:
  // The document is built anew from all lines so far, not just the new ones, and given to Grow as
  // a whole. The caller must check that next_ is within the batches.
  bool AddBatch() {
    for (const auto& l : batches_[next_]) lines_.push_back(l);
    ++next_;
    bytes = testdoc::Make(lines_, TextOptions());
    doc_.Grow(bytes);
    return true;
  }
  Document& doc_;
  std::vector<std::vector<std::string>> batches_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  size_t arrived_ = 0;
};

std::vector<std::string> Lines(int from, int to, std::vector<std::pair<int, std::string>> w = {}) {
  auto all = PagerRig::Lines(to, w);
  return std::vector<std::string>(all.begin() + from, all.end());
}

struct FeedRig {
  explicit FeedRig(std::vector<std::vector<std::string>> batches)
      : bytes(testdoc::Make({}, TextOptions())),
        doc(bytes),
        feed(doc, std::move(batches)),
        v(sim.machine(), doc, nullptr, KeySet::kPager, &feed) {
    // The first batch is added before StartUp, so it is part of the first screen; the later ones
    // wait for Arrive or WaitMore.
    feed.Arrive();
    feed.Take();
    v.StartUp();
    v.Enter(LoopEntry::kFullRedraw);
  }
  LoopEntry Press(std::initializer_list<pc::Key> keys) {
    for (pc::Key k : keys) sim.Type(k);
    const LoopEntry e = v.NextKey();
    v.Enter(e);
    return e;
  }
  std::string Row(int r) const { return sim.RowText(r); }
  std::string Status() const { return sim.RowText(v.StatusRow()).substr(0, kStatusLength); }

  // Members are built in this order, whatever the initializer list says: doc needs bytes, feed
  // needs doc, and v needs sim, doc and feed. Reordering them would hand out references to objects
  // not yet built.
  std::vector<uint8_t> bytes;
  sim::SimPc sim;
  Document doc;
  BatchFeed feed;
  Viewer v;
};

// The key value that NextKey gets when input is ready but no key was pressed.
constexpr pc::Key kInputWaiting{0, 0};

TEST(PagerFeed, ShowsWhatHasArrivedAndTakesInTheRestBetweenKeys) {
  FeedRig rig({Lines(0, 3), Lines(3, 40), Lines(40, 100)});
  EXPECT_EQ(rig.Row(1), std::string("Zeile 0000") + std::string(70, ' '));
  EXPECT_EQ(rig.Row(4).substr(0, 10), std::string(10, ' '));
  // The + stands as long as the feed has not ended. The percentage refers to the lines known so
  // far, so three lines all on the screen give 100%.
  EXPECT_NE(rig.Status().find("Zeile 1/3+ 100%"), std::string::npos) << rig.Status();
  // Input waiting while no key is pressed: taken in and shown.
  rig.feed.Arrive();
  EXPECT_EQ(rig.Press({kInputWaiting}), LoopEntry::kRedraw);
  EXPECT_EQ(rig.Row(23).substr(0, 10), "Zeile 0022");
  // 23 of 40 lines are 57.5%, shown as 57 after rounding down.
  EXPECT_NE(rig.Status().find("Zeile 1/40+  57%"), std::string::npos) << rig.Status();
  // Nothing new: the key {0, 0} does nothing.
  EXPECT_EQ(rig.Press({kInputWaiting}), LoopEntry::kNextKey);
  // A key with new text: both.
  rig.feed.Arrive();
  EXPECT_EQ(rig.Press({kPgDn}), LoopEntry::kRedraw);
  EXPECT_EQ(rig.v.TopLine(), 22);
  EXPECT_NE(rig.Status().find("Zeile 23/100  45%"), std::string::npos) << rig.Status();
  EXPECT_EQ(rig.feed.waits, 0);
}

TEST(PagerFeed, TheEndAndASearchWaitForTheTextTheyNeed) {
  for (pc::Key end : {Char('G'), Char('>'), kEnd}) {
    SCOPED_TRACE(KeyName(end));
    FeedRig rig({Lines(0, 30), Lines(30, 60), Lines(60, 90)});
    EXPECT_EQ(rig.Press({end}), LoopEntry::kRedraw);
    // Two batches are still to come and the end needs both; the top line is then 90 - 23 = 67.
    EXPECT_EQ(rig.feed.waits, 2);
    EXPECT_EQ(rig.v.TopLine(), 90 - 23);
    EXPECT_EQ(rig.Row(23).substr(0, 10), "Zeile 0089");
  }
  FeedRig rig({Lines(0, 30), Lines(30, 60, {{45, "foo"}}), Lines(60, 90, {{70, "foo"}})});
  rig.Press({Char('/'), Char('f'), Char('o'), Char('o'), kEnter});
  EXPECT_EQ(rig.v.TopLine(), 45);
  EXPECT_EQ(rig.feed.waits, 1);  // no further than the match
  rig.Press({Char('n')});
  EXPECT_EQ(rig.v.TopLine(), 70);
  rig.Press({Char('n')});
  EXPECT_EQ(rig.v.TopLine(), 70);
  // Only after the feed has ended is the search a miss: it rings once, and the percentage, 93 of
  // 90 lines by the sum, is held at 100.
  EXPECT_EQ(rig.sim.machine().BellCount(), 1);
  EXPECT_TRUE(rig.feed.Ended());
  EXPECT_NE(rig.Status().find("Zeile 71/90 100%"), std::string::npos) << rig.Status();
}

}  // namespace
}  // namespace viewer
