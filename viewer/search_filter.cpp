#include "viewer/search_filter.h"

#include <algorithm>
#include <cstring>

namespace viewer {

LineFilter::ByteSet LineFilter::SetFor(uint8_t b) {
  ByteSet s;
  s.bytes[s.count++] = b;
  if (b >= 'A' && b <= 'Z') s.bytes[s.count++] = static_cast<uint8_t>(b | 0x20);
  if (b == 0x20) s.bytes[s.count++] = kTab;
  return s;
}

LineFilter::LineFilter(const Document& doc, std::span<const uint8_t> needle) : doc_(doc), needle_(needle) {
  std::array<uint32_t, 256> seen{};
  const auto text = doc.Text();
  for (size_t i = 0, n = std::min<size_t>(text.size(), 1 << 16); i < n; ++i) ++seen[text[i]];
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
}

bool LineFilter::InLine(const ByteSet& set, Pos start, Pos next) const {
  const auto text = doc_.Text();
  const Pos end = std::min(next, doc_.TextSize());
  if (start >= end) return false;
  for (int i = 0; i < set.count; ++i) {
    if (std::memchr(text.data() + start, set.bytes[i], end - start)) return true;
  }
  return false;
}

// Whether a byte of the rarest set stands between start and next. The text
// ahead is searched a window at a time, so that a byte missing from the
// rest of the text does not make the search read it all at once.
bool LineFilter::Ahead(Pos start, Pos next) {
  const auto text = doc_.Text();
  const Pos size = doc_.TextSize();
  for (int i = 0; i < rarest_.count; ++i) {
    for (;;) {
      if (hit_[i] != kNone && hit_[i] >= start) {
        if (hit_[i] < next) return true;
        break;
      }
      const Pos from = std::max(start, clear_[i]);
      if (from >= next || from >= size) break;
      const Pos to = std::min(size, std::max(next, from + kWindow));
      const void* hit = std::memchr(text.data() + from, rarest_.bytes[i], to - from);
      if (hit) {
        hit_[i] = static_cast<Pos>(static_cast<const uint8_t*>(hit) - text.data());
        clear_[i] = hit_[i];
      } else {
        hit_[i] = kNone;
        clear_[i] = to;
      }
    }
  }
  return false;
}

bool LineFilter::Plain(Pos start, Pos next) const {
  const uint8_t* text = doc_.Text().data();
  const Pos end = std::min(next, doc_.TextSize());
  if (start >= end) return true;
  const size_t n = end - start;
  return !std::memchr(text + start, kRun, n) && !std::memchr(text + start, kTilde, n) &&
         !std::memchr(text + start, kTab, n);
}

// The search's own comparison on a plain line: the first kSearchLimit bytes before
// the line end, letters a to z folded to upper case.
bool LineFilter::PlainMatch(Pos start, Pos next) const {
  const uint8_t* text = doc_.Text().data();
  Pos end = std::min(next, doc_.TextSize());
  if (end > start && text[end - 1] == kCR) --end;
  const size_t length = std::min<size_t>(end - start, kSearchLimit);
  const size_t n = needle_.size();
  for (size_t p = 0; p + n <= length; ++p) {
    size_t i = 0;
    while (i < n) {
      uint8_t b = text[start + p + i];
      if (b >= 'a' && b <= 'z') b &= 0xDF;
      if (b != needle_[i]) break;
      ++i;
    }
    if (i == n) return true;
  }
  return false;
}

bool LineFilter::MayMatch(Pos start, Pos next) {
  if (next >= start + 3 && doc_.At(next - 3) == kRun) return true;
  if (!Ahead(start, next)) return false;
  if (second_.count != 0 && !InLine(second_, start, next)) return false;
  return !Plain(start, next) || PlainMatch(start, next);
}

}  // namespace viewer
