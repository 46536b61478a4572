// A quick test that a line cannot hold a match of the search string, so
// that the search decodes only the lines that may.
//
// Every byte a line decodes to stands in its stored bytes, as itself or as
// a run's repeated byte, except the blanks a TAB becomes. So a line whose
// stored bytes lack some byte of the search string (in either case for a
// letter, or a TAB for a blank) holds no match. The filter looks for the
// two bytes of the search string that are rarest in a sample of the text:
// the rarest through the text ahead, in windows, the other within the line.
//
// A line with no run, no "~" and no TAB decodes to its stored bytes as
// they stand; for such a line the filter compares the search string with
// them itself, as the search would, and lets only a match pass.
//
// The stored bytes of a line are those up to the line end SkipLine finds.
// The decoder reads past that CR only when it is the repeated byte of a
// run, which needs 0xFF two bytes before it; such lines always pass.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "viewer/document.h"

namespace viewer {

// A match lies within the first 255 bytes of a line's text (before its CR);
// both the search and the filter's own comparison stop there.
inline constexpr uint32_t kSearchLimit = 255;

class LineFilter {
 public:
  LineFilter(const Document& doc, std::span<const uint8_t> needle);

  // False when the line from start to next (as SkipLine gives it) cannot
  // hold a match. Lines are asked about in the order of the text.
  bool MayMatch(Pos start, Pos next);

 private:
  // The stored bytes that can stand for one byte of the search string.
  struct ByteSet {
    std::array<uint8_t, 2> bytes{};
    int count = 0;
  };
  static ByteSet SetFor(uint8_t b);
  bool InLine(const ByteSet& set, Pos start, Pos next) const;
  bool Ahead(Pos start, Pos next);
  bool Plain(Pos start, Pos next) const;
  bool PlainMatch(Pos start, Pos next) const;

  static constexpr Pos kWindow = 1 << 16;

  const Document& doc_;
  std::span<const uint8_t> needle_;
  ByteSet rarest_;
  ByteSet second_;
  // For each byte of the rarest set: no hit before clear_[i], and hit_[i]
  // the first hit from there (kNone when the window found none).
  static constexpr Pos kNone = UINT32_MAX;
  std::array<Pos, 2> clear_{};
  std::array<Pos, 2> hit_{kNone, kNone};
};

}  // namespace viewer
