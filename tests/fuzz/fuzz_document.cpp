// The document reader, line store, renderer and plain-text decoder on
// arbitrary bytes. The LineBuffer sits between canary bytes on both sides.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/render.h"

namespace {

struct NullScreen : viewer::ScreenControl {
  void SetBlink(bool) override {}
  void SetBorder(uint8_t) override {}
};

struct Guarded {
  uint8_t before[64];
  viewer::LineBuffer line;
  uint8_t after[64];
};

void CheckCanaries(const Guarded& g) {
  for (uint8_t b : g.before) {
    if (b != 0xA5) abort();
  }
  for (uint8_t b : g.after) {
    if (b != 0xA5) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes live in a heap block of their own size, so a read past the
  // document is caught by the address sanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  viewer::Document doc(bytes);
  viewer::LineStore store(doc);
  store.BuildIndexes();
  if (store.ContentsCount() > viewer::LineStore::kContentsEntries) abort();

  Guarded g;
  memset(g.before, 0xA5, sizeof g.before);
  memset(g.after, 0xA5, sizeof g.after);
  NullScreen screen;
  viewer::RenderState st{doc.Header().start_attr, false};
  const uint32_t n = doc.LineCount();
  // Render and decode at most 300 lines, from the start and around the end.
  viewer::Pos p = 0;
  for (uint32_t line = 0; line < n && line < 300; ++line) {
    viewer::Pos seek = store.SeekLine(static_cast<uint16_t>(line));
    if (seek != p) abort();  // the index and the walk agree
    viewer::Pos next = viewer::RenderLine(doc, p, static_cast<uint16_t>(line), st, screen, g.line);
    if (next > doc.TextSize()) abort();
    for (uint8_t mode : {0x00, 0x54, 0xFF}) {
      viewer::PlainLine pl = viewer::DecodePlainLine(doc, p, mode, g.line);
      if (pl.stored > viewer::LineBuffer::kBytes || pl.next > doc.TextSize()) abort();
    }
    CheckCanaries(g);
    p = viewer::SkipLine(doc, p);
  }
  if (n > 0) {
    viewer::Pos last = store.SeekLine(static_cast<uint16_t>(n - 1));
    viewer::RenderLine(doc, last, static_cast<uint16_t>(n - 1), st, screen, g.line);
    viewer::DecodePlainLine(doc, last, 0xFF, g.line);
    CheckCanaries(g);
  }
  return 0;
}
