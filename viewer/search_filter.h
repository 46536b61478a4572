// The search's two tools: the matcher that finds the search string in a
// line's bytes, and a quick test that a line cannot hold a match, so that
// the search decodes only the lines that may.
//
// The matcher is the shift-and automaton (bitap) of the search string over
// folded bytes (letters a to z compared as A to Z, no other byte folded),
// built once per search: bit j of its state says that the string's first
// j + 1 bytes end at the byte just read. One step per byte, whatever the
// string and the text, and the first match it reports is the first the
// comparison at every position finds. The string has at most 59 bytes, so
// the state fits one 64-bit word.
//
// The filter: every byte a line decodes to stands in its stored bytes, as
// itself or as a run's repeated byte, except the blanks a TAB becomes. So a
// line whose stored bytes lack some byte of the search string (in either
// case for a letter, or a TAB for a blank) holds no match. The filter looks
// for the two bytes of the search string that are rarest in a sample of the
// text where the search begins: the rarest through the text ahead, the
// other within the line.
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

// The longest search string: the line input's capacity of 60 less its CR.
inline constexpr size_t kMaxSearchLength = 59;

// A match lies within the first 255 bytes of a line's text (before its CR);
// both the search and the filter's own comparison stop there.
inline constexpr uint32_t kSearchLimit = 255;

// The search's case rule: the letters a to z count as A to Z, every other
// byte only as itself.
constexpr uint8_t Fold(uint8_t b) {
  return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b & ~0x20) : b;
}

class FoldedMatcher {
 public:
  // The search string, upper-cased as the prompt leaves it; at most
  // kMaxSearchLength bytes (a longer one, or an empty one, never matches).
  void Set(std::span<const uint8_t> needle);
  size_t Length() const { return length_; }

  // The first position at which the search string stands wholly inside
  // bytes, or -1.
  int Find(std::span<const uint8_t> bytes) const {
    if (length_ == 0) return -1;
    uint64_t state = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      state = Step(state, bytes[i]);
      if (Matched(state)) return static_cast<int>(i + 1 - length_);
    }
    return -1;
  }

  // One step by hand, from the state 0: the state after byte b, and
  // whether the string ends at that byte.
  uint64_t Step(uint64_t state, uint8_t b) const { return ((state << 1) | 1) & masks_[b]; }
  bool Matched(uint64_t state) const { return (state & last_) != 0; }

 private:
  // masks_[b]: bit j set where byte b folds to byte j of the string.
  std::array<uint64_t, 256> masks_{};
  uint64_t last_ = 0;  // the bit of the string's last byte
  unsigned length_ = 0;
};
static_assert(kMaxSearchLength <= 64);

class LineFilter {
 public:
  // The search string and its matcher; `from` is where the search begins.
  LineFilter(const Document& doc, std::span<const uint8_t> needle, const FoldedMatcher& matcher,
             Pos from);

  // False when the line from start to next (as SkipLine gives it) cannot
  // hold a match. Lines are asked about in the order of the text.
  bool MayMatch(Pos start, Pos next);

  // Walks on from the line at p over lines that cannot hold a match because
  // they decode to their stored bytes as they stand and those hold none in
  // their first kSearchLimit bytes, at most `most` lines: one step of the
  // matcher per stored byte over whole stretches, the state reset at each
  // line end. Stops at the start of the first line that may hold a match
  // (a hit of the stored-byte comparison), that decodes otherwise (a run,
  // a "~", a TAB), that the text ends in, or that follows a line without
  // a byte of the rarest set (where ClearUntil skips further). Adds the
  // lines walked to `walked` and gives the position reached.
  Pos SkipPlainMisses(Pos p, uint32_t most, uint32_t& walked) const;

  // A position before which no byte of the rarest set stands from `start`
  // on (the next such byte, or as far as the text ahead has been looked
  // through, a window at a time): a line that ends before it holds no
  // match, unless the decoder reads on past its end.
  Pos ClearUntil(Pos start);

 private:
  // The stored bytes that can stand for one byte of the search string.
  struct ByteSet {
    std::array<uint8_t, 2> bytes{};
    int count = 0;
  };
  static ByteSet SetFor(uint8_t b);
  bool InLine(const ByteSet& set, Pos start, Pos next) const;
  bool Ahead(Pos start, Pos next);
  void LookAhead(int i, Pos from, Pos to);
  bool PlainLine(Pos start, Pos next, bool& matches) const;

  static constexpr Pos kWindow = 1 << 16;

  // What a stored byte is to SkipPlainMisses.
  static constexpr uint8_t kStops = 1;   // decodes otherwise: a run, "~", TAB
  static constexpr uint8_t kEnds = 2;    // CR: a line end in a line without a run
  static constexpr uint8_t kRarest = 4;  // of the rarest set

  const Document& doc_;
  const FoldedMatcher& matcher_;
  std::array<uint8_t, 256> kind_{};
  ByteSet rarest_;
  ByteSet second_;
  // For each byte of the rarest set: no hit before clear_[i], and hit_[i]
  // the first hit from there (kNone when the window found none).
  static constexpr Pos kNone = UINT32_MAX;
  std::array<Pos, 2> clear_{};
  std::array<Pos, 2> hit_{kNone, kNone};
};

}  // namespace viewer
