// The viewer's cursor keys: line, page and sideways scrolling, Home and End.
#include <algorithm>

#include "viewer/viewer.h"

namespace viewer {
namespace {

constexpr int kMaxOffset = 176;
constexpr int kOffsetStep = 8;

}  // namespace

// Line arithmetic is plain integer arithmetic: for documents of fewer than
// 32,768 lines it agrees with the 16-bit signed and unsigned rules, and for
// larger ones it keeps working where 16-bit differences would wrap.

LoopEntry Viewer::ScrollLeft(pc::Key, uint16_t) {
  if (offset_ > 0) offset_ -= kOffsetStep;
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::ScrollRight(pc::Key, uint16_t) {
  if (offset_ < kMaxOffset) offset_ += kOffsetStep;
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::LineUp(pc::Key, uint16_t) {
  if (top_ == 0) return LoopEntry::kNextKey;
  --top_;
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::LineDown(pc::Key, uint16_t n) {
  // N - R, line count less status row: the last top line from which the
  // window still moves down (the last line then comes onto the last row).
  const int last_start = static_cast<int>(n) - status_row_;
  if (last_start < 0 || top_ > last_start) return LoopEntry::kNextKey;
  ++top_;
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::PageUp(pc::Key, uint16_t) {
  const int t = static_cast<int>(top_) - page_;
  top_ = static_cast<uint16_t>(std::max(t, 0));
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::PageDown(pc::Key, uint16_t n) {
  const int last_start = static_cast<int>(n) - status_row_;  // N - R, as for LineDown
  if (last_start < 0) return LoopEntry::kNextKey;
  const int t = static_cast<int>(top_) + page_;
  top_ = static_cast<uint16_t>(std::min(t, last_start + 1));
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::ToStart(pc::Key, uint16_t) {
  top_ = 0;
  offset_ = 0;
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::ToEnd(pc::Key, uint16_t n) {
  const int x = static_cast<int>(n) - page_ - 1;
  if (x >= 0) top_ = static_cast<uint16_t>(x);
  return LoopEntry::kRedraw;
}

}  // namespace viewer
