#include "viewer/search_filter.h"

#include <algorithm>

#include "viewer/line_codes.h"

namespace viewer {
namespace {

// What a stored byte is to the plain-line comparison: a byte as it stands,
// or one that decodes otherwise (a run, a "~", a TAB).
constexpr std::array<bool, 256> kDecodesOtherwise = [] {
  std::array<bool, 256> t{};
  t[kRun] = t[kTilde] = t[kTab] = true;
  return t;
}();

}  // namespace

void FoldedMatcher::Set(std::span<const uint8_t> needle) {
  length_ = needle.size() <= kMaxSearchLength ? static_cast<unsigned>(needle.size()) : 0;
  masks_.fill(0);
  last_ = length_ == 0 ? 0 : uint64_t{1} << (length_ - 1);
  for (unsigned j = 0; j < length_; ++j) {
    for (int b = 0; b < 256; ++b) {
      if (Fold(static_cast<uint8_t>(b)) == needle[j]) masks_[b] |= uint64_t{1} << j;
    }
  }
}

LineFilter::ByteSet LineFilter::SetFor(uint8_t b) {
  ByteSet s;
  s.bytes[s.count++] = b;
  if (b >= 'A' && b <= 'Z') s.bytes[s.count++] = static_cast<uint8_t>(b | 0x20);
  if (b == 0x20) s.bytes[s.count++] = kTab;
  return s;
}

LineFilter::LineFilter(const Document& doc, std::span<const uint8_t> needle,
                       const FoldedMatcher& matcher, Pos from)
    : doc_(doc), matcher_(matcher) {
  std::array<uint32_t, 256> seen{};
  const auto sample = doc.View(from);
  for (size_t i = 0, n = std::min<size_t>(sample.size(), kWindow); i < n; ++i) ++seen[sample[i]];
  auto frequency = [&](const ByteSet& s) {
    uint64_t f = 0;
    for (int i = 0; i < s.count; ++i) f += seen[s.bytes[i]];
    return f;
  };
  // The two rarest different bytes of the search string (it is upper-cased
  // already, so equal letters are equal bytes).
  int first = -1, second = -1;
  for (size_t i = 0; i < needle.size(); ++i) {
    if (first >= 0 && needle[i] == needle[first]) continue;
    if (second >= 0 && needle[i] == needle[second]) continue;
    const uint64_t f = frequency(SetFor(needle[i]));
    if (first < 0 || f < frequency(SetFor(needle[first]))) {
      second = first;
      first = static_cast<int>(i);
    } else if (second < 0 || f < frequency(SetFor(needle[second]))) {
      second = static_cast<int>(i);
    }
  }
  rarest_ = SetFor(needle.empty() ? 0 : needle[std::max(first, 0)]);
  if (second >= 0) second_ = SetFor(needle[second]);
  kind_[kRun] = kind_[kTilde] = kind_[kTab] = kStops;
  kind_[kCR] = kEnds;
  for (int i = 0; i < rarest_.count; ++i) kind_[rarest_.bytes[i]] |= kRarest;
}

Pos LineFilter::SkipPlainMisses(Pos p, uint32_t most, uint32_t& walked) const {
  const Pos size = doc_.TextSize();
  if (matcher_.Length() == 0) return p;
  uint32_t lines = 0;
  Pos line_start = p;
  uint64_t state = 0;
  uint32_t column = 0;  // of the byte in its line
  bool rarest = false;  // the line holds a byte of the rarest set
  Pos q = p;
  while (q < size && lines < most) {
    const std::span<const uint8_t> v = doc_.View(q);
    if (v.empty()) break;
    const uint8_t* bytes = v.data();
    const size_t n = std::min<size_t>(v.size(), size - q);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      const uint8_t kind = kind_[b];
      if (kind != 0) {
        if (kind & kStops) {
          walked += lines;
          return line_start;
        }
        if (kind & kEnds) {
          // A CR in a line without a run ends it.
          ++lines;
          line_start = q + static_cast<Pos>(i) + 1;
          if (lines >= most || !rarest) {
            walked += lines;
            return line_start;
          }
          state = 0;
          column = 0;
          rarest = false;
          continue;
        }
        rarest = true;
      }
      state = matcher_.Step(state, b);
      if (matcher_.Matched(state) && column < kSearchLimit) {
        walked += lines;
        return line_start;
      }
      ++column;
    }
    q += static_cast<Pos>(n);
  }
  walked += lines;
  return line_start;
}

bool LineFilter::InLine(const ByteSet& set, Pos start, Pos next) const {
  const Pos end = std::min(next, doc_.TextSize());
  for (int i = 0; i < set.count; ++i) {
    if (doc_.Find(set.bytes[i], start, end) < end) return true;
  }
  return false;
}

// Whether a byte of the rarest set stands between start and next. The text
// ahead is searched up to the end of the stretch at hand, at most a window
// at a time, so that a byte missing from the rest of the text does not make
// the search read it all at once.
bool LineFilter::Ahead(Pos start, Pos next) {
  const Pos size = doc_.TextSize();
  for (int i = 0; i < rarest_.count; ++i) {
    for (;;) {
      if (hit_[i] != kNone && hit_[i] >= start) {
        if (hit_[i] < next) return true;
        break;
      }
      const Pos from = std::max(start, clear_[i]);
      if (from >= next || from >= size) break;
      const size_t at_hand = std::min<size_t>(doc_.View(from).size(), kWindow);
      LookAhead(i, from, std::min(size, std::max(next, static_cast<Pos>(from + at_hand))));
    }
  }
  return false;
}

// Looks for byte i of the rarest set from `from` up to `to` and keeps what
// it learnt: its next hit, or that none stands before `to`.
void LineFilter::LookAhead(int i, Pos from, Pos to) {
  const Pos hit = doc_.Find(rarest_.bytes[i], from, to);
  hit_[i] = hit < to ? hit : kNone;
  clear_[i] = hit < to ? hit : to;
}

Pos LineFilter::ClearUntil(Pos start) {
  const Pos size = doc_.TextSize();
  Pos clear = size;
  for (int i = 0; i < rarest_.count; ++i) {
    if (hit_[i] == kNone || hit_[i] < start) {
      const Pos from = std::max(start, clear_[i]);
      if (from < size) {
        const size_t at_hand = std::min<size_t>(doc_.View(from).size(), kWindow);
        LookAhead(i, from, std::min(size, static_cast<Pos>(from + std::max<size_t>(at_hand, 1))));
      }
    }
    clear = std::min(clear,
                     hit_[i] != kNone && hit_[i] >= start ? hit_[i] : std::max(start, clear_[i]));
  }
  return clear;
}

// Whether the line decodes to its stored bytes as they stand (no run, no
// "~", no TAB); if so, `matches` tells whether the search's own comparison
// finds the search string in its first kSearchLimit bytes before the line end.
bool LineFilter::PlainLine(Pos start, Pos next, bool& matches) const {
  Pos end = std::min(next, doc_.TextSize());
  if (end > start && doc_.At(end - 1) == kCR) --end;
  if (start >= end) {
    matches = false;
    return true;
  }
  std::span<const uint8_t> bytes = doc_.View(start);
  std::array<uint8_t, kSearchLimit> copy;
  if (bytes.size() < end - start) {
    // The line goes on past the stretch at hand: its bytes that count are
    // gathered, and the rest of the line looked at for the plain test.
    const size_t n = std::min<size_t>(end - start, kSearchLimit);
    for (size_t i = 0; i < n; ++i) copy[i] = doc_.At(start + static_cast<Pos>(i));
    for (uint8_t b : {kRun, kTilde, kTab}) {
      if (doc_.Find(b, start, end) < end) return false;
    }
    matches = matcher_.Find(std::span<const uint8_t>(copy.data(), n)) >= 0;
    return true;
  }
  // One pass: the plain test over the whole line, the comparison over its
  // first kSearchLimit bytes.
  const size_t n = end - start;
  const size_t compared = std::min<size_t>(n, kSearchLimit);
  bool found = false;
  uint64_t state = 0;
  size_t i = 0;
  if (matcher_.Length() == 0) i = compared;
  for (; i < compared; ++i) {
    const uint8_t b = bytes[i];
    if (kDecodesOtherwise[b]) return false;
    state = matcher_.Step(state, b);
    if (matcher_.Matched(state)) {
      found = true;
      ++i;
      break;
    }
  }
  for (; i < n; ++i) {
    if (kDecodesOtherwise[bytes[i]]) return false;
  }
  matches = found;
  return true;
}

bool LineFilter::MayMatch(Pos start, Pos next) {
  if (next >= start + 3 && IsRunsRepeatedCr(doc_.At(next - 3))) return true;
  if (!Ahead(start, next)) return false;
  if (second_.count != 0 && !InLine(second_, start, next)) return false;
  bool matches = false;
  return !PlainLine(start, next, matches) || matches;
}

}  // namespace viewer
