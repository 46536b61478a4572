#include "viewer/line_store.h"

#include <gtest/gtest.h>

#include "platform/pc/byte_source.h"
#include "tests/support/doc_builder.h"
#include "tests/support/random_text.h"
#include "tests/support/windowed_bytes.h"

namespace viewer {
namespace {

using testdoc::Make;

struct SkipCase {
  const char* name;
  std::vector<std::string> lines;
  std::vector<Pos> starts;  // expected start of each line
};

TEST(SkipLine, WalksLinesAcrossRunsAndEmptyLines) {
  const SkipCase cases[] = {
      {"plain", {"ab", "cde"}, {0, 3, 7}},
      {"run with count byte 13 stays in its line", {std::string("a\xFF\x0D=b", 5), "c"}, {0, 6, 8}},
      {"two runs of count 13", {std::string("\xFF\x0D-\xFF\x0D=", 6), ""}, {0, 7, 8}},
      {"empty line after a line", {"abc", "", "d"}, {0, 4, 5, 7}},
      {"empty first line", {"", "x"}, {0, 1, 3}},
      {"run of 256 (count 0)", {std::string("\xFF\x00-", 3), "z"}, {0, 4, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Make(c.lines);
    Document doc(bytes);
    Pos p = 0;
    for (size_t i = 0; i + 1 < c.starts.size(); ++i) {
      EXPECT_EQ(p, c.starts[i]) << "line " << i;
      p = SkipLine(doc, p);
    }
    EXPECT_EQ(p, c.starts.back());
  }
}

TEST(SkipLine, LookBackStaysInsideTheText) {
  // A count of 65,280 puts 0xFF into the header byte just before the text.
  // An empty first line must still end at its own CR.
  auto bytes = Make({"", "zweite"}, {.line_count = 65280});
  ASSERT_EQ(bytes[kTextOffset - 1], 0xFF);
  Document doc(bytes);
  EXPECT_EQ(SkipLine(doc, 0), 1u);
  EXPECT_EQ(SkipLine(doc, 1), 8u);
}

TEST(SkipLine, NeverLeavesTheText) {
  std::vector<uint8_t> bytes = Make({"abc"}, {.padding = 0});
  bytes.pop_back();  // no line end at all
  Document doc(bytes);
  EXPECT_EQ(SkipLine(doc, 0), doc.TextSize());
  EXPECT_EQ(SkipLine(doc, doc.TextSize()), doc.TextSize());
  // A document cut inside its header has no text.
  std::vector<uint8_t> stub(10, 0xFF);
  Document tiny(stub);
  EXPECT_EQ(tiny.TextSize(), 0u);
  EXPECT_EQ(SkipLine(tiny, 0), 0u);
  EXPECT_EQ(tiny.At(0), kCR);
}

// 1698 lines of 41 bytes: 69,649 bytes of text, beyond 64 KB.
std::vector<uint8_t> LargeDocument() { return Make(testdoc::Numbered(1698, 40)); }

TEST(SeekLine, ReachesEveryLineThroughTheIndex) {
  auto bytes = LargeDocument();
  Document doc(bytes);
  ASSERT_GT(doc.TextSize(), 65536u);
  LineStore store(doc);
  EXPECT_EQ(store.SeekLine(0), 0u);  // before the index exists
  store.BuildIndexes();
  for (uint16_t line : {0, 1, 255, 256, 257, 1536, 1697}) {
    SCOPED_TRACE(line);
    Pos p = store.SeekLine(line);
    EXPECT_EQ(p, static_cast<Pos>(line) * 41);
    EXPECT_EQ(doc.At(p + 6), '0' + line / 1000);
    EXPECT_EQ(doc.At(p + 9), '0' + line % 10);
  }
  for (size_t k = 0; k <= 6; ++k) EXPECT_EQ(store.IndexEntry(k), k * 256 * 41);
  EXPECT_EQ(store.IndexEntry(7), 0u);
  // The line after the last counted one is the first padding line: empty.
  Pos after = SkipLine(doc, store.SeekLine(1697));
  EXPECT_EQ(doc.At(after), kCR);
}

TEST(BuildIndexes, CollectsContentsLinesOnlyAtALinesStart) {
  auto bytes = Make({"~#IEins", "text ~#Ihidden", "~#iZwei", "~#Xkein", "~#3Kapitel", "~#", "~#I"});
  Document doc(bytes);
  LineStore store(doc);
  store.BuildIndexes();
  ASSERT_EQ(store.ContentsCount(), 3);
  EXPECT_EQ(store.ContentsLine(0), 0);
  EXPECT_EQ(store.ContentsLine(1), 2);
  EXPECT_EQ(store.ContentsLine(2), 6);
  // Works only once.
  store.BuildIndexes();
  EXPECT_EQ(store.ContentsCount(), 3);
}

TEST(BuildIndexes, KeepsTheFirst512ContentsLines) {
  std::vector<std::string> lines(600, "~#Ientry");
  auto bytes = Make(lines);
  Document doc(bytes);
  LineStore store(doc);
  store.BuildIndexes();
  EXPECT_EQ(store.ContentsCount(), 512);
  EXPECT_EQ(store.ContentsLine(511), 511);
}

TEST(BuildIndexes, EmptyAndBrokenDocuments) {
  auto empty = Make({});
  Document doc(empty);
  LineStore store(doc);
  store.BuildIndexes();
  EXPECT_EQ(store.ContentsCount(), 0);
  EXPECT_TRUE(store.Built());

  // The count promises 1000 lines, the text holds three and no padding.
  auto broken = Make({"~#Ia", "b", "~#Ic"}, {.padding = 0, .line_count = 1000});
  Document bad(broken);
  LineStore s2(bad);
  s2.BuildIndexes();
  EXPECT_EQ(s2.ContentsCount(), 2);
  EXPECT_EQ(s2.SeekLine(999), bad.TextSize());
}

// A document read through a small window of its source reads each stretch
// of a walk once, and the first lines need no read beyond the first.
TEST(DocumentWindow, TheFirstLinesNeedOneReadAndTheIndexPassEachStretchOnce) {
  auto bytes = Make(testdoc::Numbered(20000, 60));  // 1.2 MB of text
  constexpr uint32_t kWindow = 64 * 1024;
  constexpr uint32_t kBehind = 256;
  test::WindowedBytes source(bytes, kWindow, kBehind);
  Document doc(source);
  EXPECT_EQ(doc.LineCount(), 20000);
  Pos p = 0;
  for (int line = 0; line < 100; ++line) p = SkipLine(doc, p);
  EXPECT_EQ(source.Fetches(), 1);
  LineStore store(doc);
  store.BuildIndexes();
  const int stretches =
      static_cast<int>((bytes.size() + kWindow - kBehind - 1) / (kWindow - kBehind));
  EXPECT_LE(source.Fetches(), stretches + 1);
  EXPECT_EQ(store.SeekLine(19999), 19999u * 61);
}

// Every reader finds through a window of any size what it finds in memory:
// line starts, the index pass, and each byte, on lines that break the
// format's rules too.
TEST(DocumentWindow, ReadersFindWhatTheyFindInMemory) {
  test::RandomText random(7);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::string> lines =
        random.Lines(1 + random.Below(40), "ab ~#I0\t\xFF\x0D", 20);
    const auto bytes =
        Make(lines, {.line_count = static_cast<int>(lines.size() + random.Below(3))});
    const uint32_t window = 1 + random.Below(64);
    test::WindowedBytes source(bytes, window, random.Below(8));
    Document memory(bytes);
    Document windowed(source);
    SCOPED_TRACE("round " + std::to_string(round) + " window " + std::to_string(window));
    ASSERT_EQ(windowed.TextSize(), memory.TextSize());
    EXPECT_EQ(windowed.Header().title, memory.Header().title);
    EXPECT_EQ(windowed.LineCount(), memory.LineCount());
    LineStore a(memory), b(windowed);
    a.BuildIndexes();
    b.BuildIndexes();
    EXPECT_EQ(b.ContentsCount(), a.ContentsCount());
    for (uint32_t line = 0; line < memory.LineCount(); ++line) {
      const auto l = static_cast<uint16_t>(line);
      ASSERT_EQ(b.SeekLine(l), a.SeekLine(l)) << "line " << line;
    }
    for (Pos q = 0; q < memory.TextSize() + 3; ++q) {
      ASSERT_EQ(windowed.At(q), memory.At(q)) << "byte " << q;
      EXPECT_EQ(windowed.Find(kCR, q, q + 9), memory.Find(kCR, q, q + 9)) << "from " << q;
    }
  }
}

// Walking over lines in one go ends where SkipLine, line by line, ends:
// before the first line whose end is at or past the limit, after at most
// the lines asked for, and before a line whose line end the decoder reads
// as a run's repeated byte.
TEST(SkipLinesBefore, EndsWhereTheLineByLineWalkEnds) {
  test::RandomText random(3);
  for (int round = 0; round < 2000; ++round) {
    const std::vector<std::string> lines = random.Lines(1 + random.Below(12), "ab\xFF\x0D\x0D~", 6);
    const auto bytes = Make(lines, {.padding = static_cast<int>(random.Below(3))});
    test::WindowedBytes source(bytes, 1 + random.Below(9), random.Below(3));
    Document doc(source);
    Pos p = 0;
    for (int k = static_cast<int>(random.Below(3)); k > 0; --k) p = SkipLine(doc, p);
    const Pos before = static_cast<Pos>(random.Below(doc.TextSize() + 2));
    const uint32_t most = random.Below(8);
    // The line-by-line walk.
    Pos q = p;
    uint32_t lines_walked = 0;
    while (lines_walked < most) {
      const Pos next = SkipLine(doc, q);
      // A line ends at a CR that is no run's count: the walk's end of the
      // text is no line end.
      if (next == q || next - 1 >= before || doc.At(next - 1) != kCR) break;
      if (next - 1 > 0 && doc.At(next - 2) == kRun) break;
      if (next - 1 >= 2 && doc.At(next - 3) == kRun) break;
      q = next;
      ++lines_walked;
    }
    uint32_t walked = 5;
    const Pos got = SkipLinesBefore(doc, p, before, most, walked);
    std::string shown;
    for (Pos i = 0; i < doc.TextSize(); ++i) shown += std::to_string(doc.At(i)) + " ";
    SCOPED_TRACE("round " + std::to_string(round) + " text " + shown + " from " +
                 std::to_string(p) + " before " + std::to_string(before) + " most " +
                 std::to_string(most));
    EXPECT_EQ(got, q);
    EXPECT_EQ(walked, 5 + lines_walked);
  }
}

}  // namespace
}  // namespace viewer
