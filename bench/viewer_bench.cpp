// Benchmarks of the viewer's routines on the simulated PC.
#include <benchmark/benchmark.h>

#include "bench/bench_document.h"
#include "platform/sim/sim_pc.h"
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
  v.Enter(viewer::LoopEntry::FullRedraw);
  v.SetTopLine(40000);
  for (auto _ : state) v.Redraw();
}
BENCHMARK(BM_Redraw50Rows);

void BM_SearchFindsNothing(benchmark::State& state) {
  Document doc(LargestDocument());
  for (auto _ : state) {
    sim::SimPc sim;
    viewer::Viewer v(sim.machine(), doc);
    v.StartUp();
    v.Enter(viewer::LoopEntry::FullRedraw);
    sim.Type(sim::keys::Char('s'));
    sim.TypeText("zirkonium");
    sim.Type(sim::keys::kEnter);
    v.NextKey();
    if (sim.machine().BellCount() != 1) state.SkipWithError("the search found something");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.TextSize());
}
BENCHMARK(BM_SearchFindsNothing)->Unit(benchmark::kMillisecond);

void BM_WriteOutLargest(benchmark::State& state) {
  Document doc(LargestDocument());
  for (auto _ : state) {
    sim::SimPc sim;
    viewer::Viewer v(sim.machine(), doc);
    v.StartUp();
    v.Enter(viewer::LoopEntry::FullRedraw);
    sim.Type(sim::keys::Char('t'));
    v.NextKey();
    benchmark::DoNotOptimize(sim.writes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.TextSize());
}
BENCHMARK(BM_WriteOutLargest)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
