// The document reader, line store, renderer and plain-text decoder on
// arbitrary bytes. The LineBuffer sits between canary bytes on both sides.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/byte_source.h"
#include "tests/support/windowed_bytes.h"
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
  // The same document read through a small window, its size taken from
  // the input: every reader must find there what it finds in memory.
  test::WindowedBytes source(bytes, 1 + (size > 0 ? data[size - 1] % 97 : 0),
                             size > 1 ? data[size - 2] % 9 : 0);
  viewer::Document windowed(source);
  viewer::LineStore windowed_store(windowed);
  windowed_store.BuildIndexes();
  if (windowed_store.ContentsCount() != store.ContentsCount()) abort();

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
    if (windowed_store.SeekLine(static_cast<uint16_t>(line)) != p) abort();
    viewer::RenderState windowed_st = st;
    viewer::Pos next = viewer::RenderLine(doc, p, static_cast<uint16_t>(line), st, screen, g.line);
    if (next > doc.TextSize()) abort();
    const viewer::LineBuffer rendered = g.line;
    if (viewer::RenderLine(windowed, p, static_cast<uint16_t>(line), windowed_st, screen, g.line) !=
            next ||
        memcmp(&rendered, &g.line, sizeof rendered) != 0 || windowed_st.attr != st.attr) {
      abort();
    }
    for (uint8_t mode : {viewer::kModeRaw, viewer::kModeWriteOut, viewer::kModeSearch}) {
      viewer::PlainLine pl = viewer::DecodePlainLine(doc, p, mode, g.line);
      if (pl.stored > viewer::LineBuffer::kBytes || pl.next > doc.TextSize()) abort();
      const viewer::LineBuffer decoded = g.line;
      viewer::PlainLine wl = viewer::DecodePlainLine(windowed, p, mode, g.line);
      if (wl.count != pl.count || wl.next != pl.next ||
          memcmp(decoded.bytes(), g.line.bytes(), pl.stored) != 0) {
        abort();
      }
    }
    CheckCanaries(g);
    p = viewer::SkipLine(doc, p);
  }
  if (n > 0) {
    viewer::Pos last = store.SeekLine(static_cast<uint16_t>(n - 1));
    viewer::RenderLine(doc, last, static_cast<uint16_t>(n - 1), st, screen, g.line);
    viewer::DecodePlainLine(doc, last, viewer::kModeSearch, g.line);
    CheckCanaries(g);
  }
  return 0;
}
