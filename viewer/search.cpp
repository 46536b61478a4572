// The viewer's search: the match in one line, a new search and its continuation.
#include <algorithm>

#include "viewer/plain_text.h"
#include "viewer/search_filter.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

constexpr uint8_t kSearchFill = 0xFA;
// A search starts this many lines below the top line.
constexpr uint32_t kSearchStartBelowTop = 10;
// The found line stands on the fifth text row: this many lines below the top.
constexpr uint32_t kFoundRowBelowTop = 4;
constexpr uint8_t kPrompt[] = "Suche : $";

}  // namespace

Match Viewer::SearchLine(Pos line_start) {
  const uint8_t length = search_[1];
  if (length == 0) return {};
  const PlainLine plain = DecodePlainLine(doc_, line_start, output_mode_, line_);
  // The match lies inside the text before the CR, within its first kSearchLimit bytes.
  const uint32_t end = std::min<uint32_t>(plain.count - 1, kSearchLimit);
  const int at = matcher_.Find(std::span<const uint8_t>(line_.bytes(), end));
  if (at < 0) return {};
  return {true, static_cast<uint16_t>(at), length};
}

LoopEntry Viewer::NewSearch(pc::Key key, uint16_t n) {
  FillStatusRow(kSearchFill);
  pc_.WriteDollarString(kPrompt);
  search_[0] = kSearchCapacity;
  pc_.BufferedInput(search_);
  // A new screen geometry while the line was typed: the screen is laid out
  // anew, whatever the search gives.
  const bool resized = pc_.GeometryChanged();
  if (resized) ReadGeometry();
  const uint8_t length = search_[1];
  LoopEntry entry;
  if (length == 0) {
    matcher_.Set({});
    pc_.Bell();
    entry = LoopEntry::kRedraw;
  } else {
    for (size_t i = 0; i < length; ++i) search_[2 + i] = Fold(search_[2 + i]);
    matcher_.Set(SearchString());
    entry = ContinueSearch(key, n);
  }
  return resized ? LoopEntry::kFullRedraw : entry;
}

LoopEntry Viewer::ContinueSearch(pc::Key, uint16_t n) {
  const uint32_t start = static_cast<uint32_t>(top_) + kSearchStartBelowTop;
  if (search_[1] == 0) {
    pc_.Bell();
    return LoopEntry::kRedraw;
  }
  const int32_t found = FindForward(start, n);
  if (found >= 0) {
    const uint32_t cursor = static_cast<uint32_t>(found);
    top_ = static_cast<uint16_t>(cursor >= kFoundRowBelowTop ? cursor - kFoundRowBelowTop : 0);
    return LoopEntry::kRedraw;
  }
  pc_.Bell();
  return LoopEntry::kRedraw;
}

int32_t Viewer::FindForward(uint32_t start, uint16_t n) {
  // Each line's start is the one SeekLine gives: the line index holds every
  // 256th line of this same walk, so stepping on from the first seek finds
  // the same positions without walking from an index entry for every line.
  Pos p = start < n ? store_.SeekLine(static_cast<uint16_t>(start)) : 0;
  LineFilter filter(doc_, SearchString(), matcher_, p);
  for (uint32_t cursor = start; cursor < n; ++cursor) {
    // The lines that end before the next byte the filter looks for are
    // walked over in one go: none of them can hold a match.
    uint32_t walked = 0;
    p = SkipLinesBefore(doc_, p, filter.ClearUntil(p), n - cursor, walked);
    cursor += walked;
    if (cursor >= n) break;
    // Where the rarest bytes are common, the lines that decode to their
    // stored bytes and hold no match there are walked over in one go too.
    walked = 0;
    p = filter.SkipPlainMisses(p, n - cursor, walked);
    cursor += walked;
    if (cursor >= n) break;
    const Pos next = SkipLine(doc_, p);
    if (filter.MayMatch(p, next) && SearchLine(p).found) return static_cast<int32_t>(cursor);
    p = next;
  }
  return -1;
}

int32_t Viewer::FindBackward(int32_t start, uint16_t n) {
  if (start >= static_cast<int32_t>(n)) start = static_cast<int32_t>(n) - 1;
  // Block by block of the line index, each walked forward from its seek:
  // the last match in a block at or before `start` is the one.
  constexpr int32_t kBlock = 256;
  for (int32_t block = start < 0 ? -1 : start / kBlock; block >= 0; --block) {
    const int32_t first = block * kBlock;
    int32_t found = -1;
    for (;;) {
      const int32_t at = FindForward(static_cast<uint32_t>(found < 0 ? first : found + 1),
                                     static_cast<uint16_t>(start + 1));
      if (at < 0) break;
      found = at;
    }
    if (found >= 0) return found;
    start = first - 1;
  }
  return -1;
}

}  // namespace viewer
