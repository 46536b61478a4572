// Benchmarks of the terminal presenter: the frames of PgDn through the
// built-in xterm description, one Present each.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_document.h"
#include "platform/sim/sim_pc.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminfo.h"
#include "viewer/viewer.h"

namespace {

// The screens of `pages` PgDn presses from the top of a text of lines of
// 40 to 79 characters, words of a small vocabulary, on a rows x cols screen.
std::vector<std::vector<pc::Cell>> PageFrames(int rows, int cols, int pages) {
  static const char* const kWords[] = {"der",  "Viewer",   "zeigt",  "eine", "Zeile",
                                       "Text", "mit",      "Farben", "und",  "Suche",
                                       "im",   "Dokument", "an"};
  std::vector<std::string> lines;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 4000; ++i) {
    std::string s;
    const size_t width = 40 + next() % 40;
    while (s.size() < width) {
      s += kWords[next() % (sizeof kWords / sizeof kWords[0])];
      s += ' ';
    }
    s.resize(width);
    lines.push_back(s);
  }
  const std::vector<uint8_t> bytes = bench::EncodeLines(lines);
  viewer::Document doc(bytes);
  sim::SimPc sim({rows, cols, false});
  viewer::Viewer v(sim.machine(), doc);
  v.StartUp();
  v.Enter(viewer::LoopEntry::kFullRedraw);
  std::vector<std::vector<pc::Cell>> frames;
  for (int k = 0; k < pages; ++k) {
    const auto video = sim.machine().Video();
    frames.emplace_back(video.begin(), video.end());
    v.SetTopLine(static_cast<uint16_t>(v.TopLine() + v.PageSize()));
    v.Redraw();
  }
  return frames;
}

void PresentPages(benchmark::State& state, int rows, int cols) {
  const auto frames = PageFrames(rows, cols, 8);
  terminal::Terminfo terminfo(terminal::BuiltinXterm());
  terminal::Presenter presenter(terminfo, true);
  pc::Frame f;
  f.rows = rows;
  f.cols = cols;
  f.cursor_row = rows - 1;
  size_t k = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    f.cells = frames[k++ % frames.size()];
    presenter.Present(f);
    bytes += static_cast<int64_t>(presenter.Output().size());
    benchmark::DoNotOptimize(presenter.TakeOutput());
  }
  state.SetBytesProcessed(bytes);
}

void BM_PresentPageDown80x25(benchmark::State& state) { PresentPages(state, 25, 80); }
BENCHMARK(BM_PresentPageDown80x25);

void BM_PresentPageDown300x100(benchmark::State& state) { PresentPages(state, 100, 300); }
BENCHMARK(BM_PresentPageDown300x100);

}  // namespace
