// Benchmarks of the viewer's routines on the simulated PC.
#include <benchmark/benchmark.h>

#include "bench/bench_document.h"
#include "platform/pc/byte_source.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/windowed_bytes.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"
#include "viewer/viewer.h"

namespace {

using viewer::Document;

// A 65,535-line document of about 3.6 MB, lines of 55 characters with a run
// of blanks in each, like a wide listing; encoded as mkdoc encodes a source.
const std::vector<uint8_t>& LargestDocument() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<std::string> lines;
    lines.reserve(65535);
    char buf[96];
    for (int i = 0; i < 65535; ++i) {
      snprintf(buf, sizeof buf, "Zeile %05d: Text der Zeile        mit einigen Woertern darin", i);
      lines.push_back(buf);
    }
    return bench::EncodeLines(lines);
  }();
  return bytes;
}

struct NullScreen : viewer::ScreenControl {
  void SetBlink(bool) override {}
  void SetBorder(uint8_t) override {}
};

void BM_SkipLine(benchmark::State& state) {
  Document doc(LargestDocument());
  viewer::Pos p = 0;
  for (auto _ : state) {
    p = viewer::SkipLine(doc, p);
    if (p >= doc.TextSize()) p = 0;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_SkipLine);

void BM_SeekLineWorst(benchmark::State& state) {
  Document doc(LargestDocument());
  viewer::LineStore store(doc);
  store.BuildIndexes();
  for (auto _ : state) benchmark::DoNotOptimize(store.SeekLine(255 + 256 * 100));  // 255 skips
}
BENCHMARK(BM_SeekLineWorst);

void BM_RenderLine(benchmark::State& state) {
  Document doc(LargestDocument());
  viewer::RenderState st{0x07, false};
  NullScreen screen;
  viewer::LineBuffer buf;
  for (auto _ : state) {
    benchmark::DoNotOptimize(viewer::RenderLine(doc, 0, 0, st, screen, buf));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RenderLine);

void BM_DecodePlainLine(benchmark::State& state) {
  Document doc(LargestDocument());
  viewer::LineBuffer buf;
  for (auto _ : state) {
    benchmark::DoNotOptimize(viewer::DecodePlainLine(doc, 0, viewer::kModeSearch, buf));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecodePlainLine);

void BM_Redraw50Rows(benchmark::State& state) {
  Document doc(LargestDocument());
  sim::SimPc sim({50, 80, false});
  viewer::Viewer v(sim.machine(), doc);
  v.StartUp();
  v.Enter(viewer::LoopEntry::kFullRedraw);
  v.SetTopLine(40000);
  for (auto _ : state) v.Redraw();
}
BENCHMARK(BM_Redraw50Rows);

// 65,535 lines of 100 "a" each, stored as runs: every line holds every
// byte of a search string of "A"s and one "B", and matches it far along.
const std::vector<uint8_t>& CommonBytesDocument() {
  static const std::vector<uint8_t> bytes =
      bench::EncodeLines(std::vector<std::string>(65535, std::string(100, 'a')));
  return bytes;
}

// 65,535 lines of at most 55 characters of German words, as the
// whole-program comparison's large text: plain lines whose bytes are
// common (code page 437: 0x81 is "ü", 0x94 "ö", 0xE1 "ß").
const std::vector<uint8_t>& WordsDocument() {
  static const std::vector<uint8_t> bytes = [] {
    static const char* const kWords[] = {"der",
                                         "die",
                                         "das",
                                         "und",
                                         "ist",
                                         "nicht",
                                         "ein",
                                         "eine",
                                         "mit",
                                         "f\x81r",
                                         "auf",
                                         "dem",
                                         "den",
                                         "Programm",
                                         "Datei",
                                         "Zeile",
                                         "Seite",
                                         "Taste",
                                         "Fenster",
                                         "Suche",
                                         "Eintrag",
                                         "Handbuch",
                                         "Dokument",
                                         "Anzeige",
                                         "Drucker",
                                         "Kapitel",
                                         "Tabelle",
                                         "Gr\x94\xE1"
                                         "e",
                                         "Men\x81"};
    uint32_t seed = 1;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<std::string> lines;
    lines.reserve(65535);
    for (int i = 0; i < 65535; ++i) {
      std::string s;
      while (s.size() < 55) {
        if (!s.empty()) s += ' ';
        s += kWords[next() % (sizeof kWords / sizeof kWords[0])];
      }
      s.resize(55);
      while (!s.empty() && s.back() == ' ') s.pop_back();
      lines.push_back(s);
    }
    return bench::EncodeLines(lines);
  }();
  return bytes;
}

// A viewer with its first screen drawn and its indexes built, made once:
// the search and write-out benchmarks time only their command.
struct ReadyViewer {
  explicit ReadyViewer(const Document& doc) : v(sim.machine(), doc) {
    v.StartUp();
    v.Enter(viewer::LoopEntry::kFullRedraw);
  }
  sim::SimPc sim;
  viewer::Viewer v;
};

// The search string is set once by S (not timed); each iteration is one W
// from the top: the search over the whole document, which finds nothing.
void SearchFromTheTop(benchmark::State& state, const Document& doc, const std::string& text) {
  ReadyViewer r(doc);
  r.sim.Type(sim::keys::Char('s'));
  r.sim.TypeText(text);
  r.sim.Type(sim::keys::kEnter);
  r.v.NextKey();
  for (auto _ : state) {
    r.sim.Type(sim::keys::Char('w'));
    r.v.NextKey();
  }
  if (r.sim.machine().BellCount() != static_cast<int>(state.iterations()) + 1 ||
      r.v.TopLine() != 0) {
    state.SkipWithError("the search found something");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.TextSize());
}

// A rare word: the filter skips almost every line unread.
void BM_SearchFindsNothing(benchmark::State& state) {
  Document doc(LargestDocument());
  SearchFromTheTop(state, doc, "zirkonium");
}
BENCHMARK(BM_SearchFindsNothing)->Unit(benchmark::kMillisecond);

// Common bytes: every line holds them; each is compared in full.
void BM_SearchCommonBytesFindsNothing(benchmark::State& state) {
  Document doc(WordsDocument());
  SearchFromTheTop(state, doc, "seit nie rein");
}
BENCHMARK(BM_SearchCommonBytesFindsNothing)->Unit(benchmark::kMillisecond);

// 59 characters of common bytes.
void BM_Search59WordsFindsNothing(benchmark::State& state) {
  Document doc(WordsDocument());
  SearchFromTheTop(state, doc, "die Datei mit der Zeile und das Programm auf dem Fenster xx");
}
BENCHMARK(BM_Search59WordsFindsNothing)->Unit(benchmark::kMillisecond);

// 58 "A" and a "B" on lines of 100 "a": the step-by-step comparison would
// compare 58 bytes at each of the line's places.
void BM_Search59CommonBytes(benchmark::State& state) {
  Document doc(CommonBytesDocument());
  SearchFromTheTop(state, doc, std::string(58, 'a') + "b");
}
BENCHMARK(BM_Search59CommonBytes)->Unit(benchmark::kMillisecond);

void BM_SearchAaabCommonBytes(benchmark::State& state) {
  Document doc(CommonBytesDocument());
  SearchFromTheTop(state, doc, "aaab");
}
BENCHMARK(BM_SearchAaabCommonBytes)->Unit(benchmark::kMillisecond);

// Each iteration is one T: the whole document written out as a file.
void BM_WriteOutLargest(benchmark::State& state) {
  Document doc(LargestDocument());
  ReadyViewer r(doc);
  for (auto _ : state) {
    r.sim.Type(sim::keys::Char('t'));
    r.v.NextKey();
  }
  if (r.sim.machine().BellCount() != 0) state.SkipWithError("the write-out failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.TextSize());
}
BENCHMARK(BM_WriteOutLargest)->Unit(benchmark::kMillisecond);

// The index pass over the largest document through the program's window
// of 64 KB (a copy of each stretch, as pread makes one).
void BM_IndexPassThroughAWindow(benchmark::State& state) {
  for (auto _ : state) {
    test::WindowedBytes source(LargestDocument(), 64 * 1024, 256);
    Document doc(source);
    viewer::LineStore store(doc);
    store.BuildIndexes();
    benchmark::DoNotOptimize(store.IndexEntry(255));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * LargestDocument().size());
}
BENCHMARK(BM_IndexPassThroughAWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
