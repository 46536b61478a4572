// The viewer's contents list and its chapter keys F1 to F10.
#include <algorithm>

#include "platform/pc/keyboard.h"
#include "viewer/key_dispatch.h"
#include "viewer/line_codes.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

// Runs a modal list over the lines the store recorded as contents entries, and finds chapters by
// walking the text. The list loop draws its rows, waits for a key, then moves selection_ or
// leaves; Enter passes its choice on through top_. Chapter jumps set the same top_ but use no
// table: they test the marker at each line's start.
constexpr int kContentsPage = 22;
// The screen row of the selected entry; the entries before it stand above.
constexpr int kSelectedRow = 9;

// The contents key table: what a key does to the selection s.
enum class ContentsAction { kFirst, kLast, kBack, kPageBack, kPageOn, kLeave };
struct ContentsEntry {
  uint8_t scan;
  ContentsAction action;
};
// Down has no entry: a key that matches nothing here and is not Enter moves one entry on. Scan
// code 0 ends the walk, so its action is never taken.
constexpr ContentsEntry kContentsKeys[] = {
    {pc::scan::kHome, ContentsAction::kFirst},
    {pc::scan::kEnd, ContentsAction::kLast},
    {pc::scan::kUp, ContentsAction::kBack},
    {pc::scan::kPgUp, ContentsAction::kPageBack},
    {pc::scan::kPgDn, ContentsAction::kPageOn},
    {pc::scan::kEsc, ContentsAction::kLeave},
    {0, ContentsAction::kLeave},
};

}  // namespace

void Viewer::DrawContents() {
  const int count = store_.ContentsCount();
  const uint8_t contents_attr = doc_.Header().contents_attr;
  const uint8_t selected_attr = doc_.Header().selection_attr;
  row_ = 1;
  for (int r = 1; r <= status_row_; ++r) {
    // With selection_ 3, row 9 gives entry 3 and row 1 gives 3 + (1 - 9) = -5, which is no entry.
    const int e = selection_ + (r - kSelectedRow);
    render_.attr = r == kSelectedRow ? selected_attr : contents_attr;
    if (e >= 0 && e < count) {
      const uint16_t line = store_.ContentsLine(static_cast<size_t>(e));
      RenderLine(doc_, store_.SeekLine(line), line, render_, *this, line_);
    } else {
      RenderLine(doc_, 0, doc_.LineCount(), render_, *this, line_);
    }
    CopyRowToScreen();
  }
}

LoopEntry Viewer::ContentsList(pc::Key, uint16_t) {
  const int count = store_.ContentsCount();
  if (count == 0) return LoopEntry::kRedraw;
  render_.contents_mode = true;
  const uint8_t saved = render_.attr;
  for (;;) {
    DrawContents();
    pc::Key key;
    const ContentsEntry* e = ReadKeyAndDispatch(pc_, kContentsKeys, key);
    // The key read along with a geometry change is dropped, and the list is drawn again.
    if (pc_.GeometryChanged()) {
      ReadGeometry();
      DrawTitle();
      continue;
    }
    int s = selection_;
    bool leave = false;
    if (e) {
      switch (e->action) {
        case ContentsAction::kFirst:
          s = 0;
          break;
        case ContentsAction::kLast:
          s = count;
          break;
        case ContentsAction::kBack:
          s -= 1;
          break;
        case ContentsAction::kPageBack:
          s -= kContentsPage;
          break;
        case ContentsAction::kPageOn:
          s += kContentsPage;
          break;
        case ContentsAction::kLeave:
          leave = true;
          break;
      }
    } else if (key.ch == pc::chr::kEnter) {
      top_ = store_.ContentsLine(static_cast<size_t>(selection_));
      leave = true;
    } else {
      s += 1;
    }
    if (leave) break;
    // End and paging may overshoot: with 30 entries, PgDn from 20 gives 42, kept as 29. The early
    // return for an empty list keeps the upper bound from being -1, below the lower one, which
    // std::clamp forbids.
    selection_ = static_cast<int16_t>(std::clamp(s, 0, count - 1));
  }
  render_.contents_mode = false;
  render_.attr = saved;
  return LoopEntry::kStatusClearRedraw;
}

std::optional<uint16_t> Viewer::FindChapterLine(uint8_t digit) const {
  Pos p = 0;
  const uint16_t n = doc_.LineCount();
  for (uint32_t line = 0; line < n; ++line) {
    if (MarkerAt(doc_, p) == '0' + digit) {
      return static_cast<uint16_t>(line);
    }
    p = SkipLine(doc_, p);
  }
  return std::nullopt;
}

LoopEntry Viewer::ChapterJump(uint8_t digit) {
  // Without a matching line top_ stays as it was.
  if (auto line = FindChapterLine(digit)) top_ = *line;
  return LoopEntry::kRedraw;
}

}  // namespace viewer
