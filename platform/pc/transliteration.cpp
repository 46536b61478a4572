#include "platform/pc/transliteration.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/pc/cp437.h"
#include "platform/pc/utf8.h"

namespace pc {
namespace {

// A base character and a combining mark that together make the character of one CP437 byte;
// ordered by base, then by mark.
struct Composition {
  char32_t base;
  char32_t mark;
  uint8_t byte;
};

// Both ends belong to the range.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// Code points first..last whose stand-ins are the bytes byte, byte + 1, ...
struct StandInRange {
  char32_t first;
  char32_t last;
  uint8_t byte;
};

#include "platform/pc/transliteration_table.inc"

// Ranges must be disjoint as well as ascending, because a look-up tests only the one range that
// starts at or before the code point. Keys and offsets are parallel arrays, hence the equal sizes.
constexpr bool SortedTables() {
  static_assert(std::size(kStandInKeys) == std::size(kStandInOffsets));
  for (size_t i = 1; i < std::size(kStandInKeys); ++i) {
    if (kStandInKeys[i - 1] >= kStandInKeys[i]) return false;
  }
  for (size_t i = 1; i < std::size(kStandInRanges); ++i) {
    if (kStandInRanges[i - 1].last >= kStandInRanges[i].first) return false;
  }
  for (size_t i = 1; i < std::size(kCombiningRanges); ++i) {
    if (kCombiningRanges[i - 1].last >= kCombiningRanges[i].first) return false;
  }
  for (size_t i = 1; i < std::size(kCompositions); ++i) {
    const Composition& a = kCompositions[i - 1];
    const Composition& b = kCompositions[i];
    if (a.base > b.base || (a.base == b.base && a.mark >= b.mark)) return false;
  }
  return true;
}
static_assert(SortedTables(), "the look-ups search the tables by halves");

// Bytes a line of text holds as themselves: not the blank 0x00, the line
// end, the tab, or 0xFF, which begins a run.
bool HeldInLine(uint8_t b) { return b != 0x00 && b != 0x09 && b != 0x0D && b != 0xFF; }

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Every byte once, for a view of one of them.
constexpr std::array<char, 256> kAllBytes = [] {
  std::array<char, 256> t{};
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<char>(i);
  return t;
}();

// The view points into static storage, so it stays valid after the call.
std::string_view ByteView(uint8_t b) { return std::string_view(&kAllBytes[b], 1); }

}  // namespace

bool IsCombiningMark(char32_t cp) {
  if (cp < 0x0300) return false;
  const auto it = std::upper_bound(std::begin(kCombiningRanges), std::end(kCombiningRanges), cp,
                                   [](char32_t c, const CodeRange& r) { return c < r.first; });
  return it != std::begin(kCombiningRanges) && cp <= std::prev(it)->last;
}

// On success base becomes the composed character, so a further mark can compose with that; on
// failure it is left unchanged.
bool ComposeInto(char32_t& base, char32_t mark) {
  const auto it =
      std::lower_bound(std::begin(kCompositions), std::end(kCompositions),
                       Composition{base, mark, 0}, [](const Composition& a, const Composition& b) {
                         return a.base < b.base || (a.base == b.base && a.mark < b.mark);
                       });
  if (it == std::end(kCompositions) || it->base != base || it->mark != mark) return false;
  base = Cp437ToUnicode(it->byte);
  return true;
}

std::optional<std::string_view> Cp437StandIn(char32_t cp) {
  const auto range =
      std::upper_bound(std::begin(kStandInRanges), std::end(kStandInRanges), cp,
                       [](char32_t c, const StandInRange& r) { return c < r.first; });
  if (range != std::begin(kStandInRanges) && cp <= std::prev(range)->last) {
    // The distance into the range is added to its first byte: in a range from 0x100 with byte
    // 0x41, 0x102 gives 0x43.
    return ByteView(static_cast<uint8_t>(std::prev(range)->byte + (cp - std::prev(range)->first)));
  }
  // Keys are code point << 8 | length: the first key not below cp << 8 is
  // cp's, if it has one.
  const uint32_t key = static_cast<uint32_t>(cp) << 8;
  // A text of 3 bytes for U+2026 would have the key 0x202603; the search for 0x202600 stops there,
  // and the low byte gives the length.
  const auto it = std::lower_bound(std::begin(kStandInKeys), std::end(kStandInKeys), key);
  if (it == std::end(kStandInKeys) || (*it >> 8) != cp) return std::nullopt;
  const size_t i = static_cast<size_t>(it - std::begin(kStandInKeys));
  return std::string_view(kStandInPool + kStandInOffsets[i], *it & 0xFF);
}

Cp437Form Cp437FormOf(char32_t cp) {
  // Tab must come first: it is a control character and HeldInLine refuses its byte, so either
  // later test would turn it away.
  if (cp == '\t') return {Cp437Form::Kind::kByte, ByteView(0x09)};
  if (IsControl(cp)) return {};
  if (const std::optional<uint8_t> b = UnicodeToCp437(cp); b && HeldInLine(*b)) {
    return {Cp437Form::Kind::kByte, ByteView(*b)};
  }
  if (const std::optional<std::string_view> s = Cp437StandIn(cp)) {
    return {Cp437Form::Kind::kStandIn, *s};
  }
  return {};
}

Cp437Line Utf8LineToCp437(std::string_view line) {
  Cp437Line out;
  out.bytes.reserve(line.size());
  // The character read last, held back until no further mark composes into it.
  bool pending = false;
  char32_t held = 0;
  auto flush = [&] {
    if (!pending) return;
    pending = false;
    const Cp437Form f = Cp437FormOf(held);
    switch (f.kind) {
      case Cp437Form::Kind::kByte:
        out.bytes += f.bytes;
        break;
      case Cp437Form::Kind::kStandIn:
        out.bytes += f.bytes;
        ++out.stand_ins;
        break;
      case Cp437Form::Kind::kUnknown:
        out.bytes += static_cast<char>(kUnknownGlyph);
        ++out.unknown;
        break;
    }
  };
  size_t i = 0;
  while (i < line.size()) {
    const Utf8Char u = DecodeUtf8(line.substr(i));
    if (u.status != Utf8Status::kOk) {
      // The held character goes out first to keep the order; a mark right after the malformed
      // bytes then has no base and is dropped.
      flush();
      out.bytes += static_cast<char>(kUnknownGlyph);
      ++out.unknown;
      // Advancing by at least one byte guarantees that the loop ends.
      i += std::max<size_t>(u.length, 1);
      continue;
    }
    i += u.length;
    if (IsCombiningMark(u.cp)) {
      if (!(pending && ComposeInto(held, u.cp))) ++out.stand_ins;  // dropped
      continue;
    }
    flush();
    pending = true;
    held = u.cp;
  }
  // The last character is still held when the input runs out.
  flush();
  return out;
}

}  // namespace pc
