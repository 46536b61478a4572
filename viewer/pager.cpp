// The pager: the keys, search, marks, help screen and status row of a
// viewer that shows text (a text file or a pipe). A document keeps its own
// keys (kMainKeys); the pager's take the keys a pager user knows over the
// PC's, and no key a pager user presses to move or search prints or
// writes: printing is on F9, write-out on F2.
#include <algorithm>
#include <array>

#include "platform/pc/keyboard.h"
#include "viewer/plain_text.h"
#include "viewer/viewer.h"

namespace viewer {
namespace {

namespace scan = pc::scan;

constexpr uint8_t kF2 = scan::kF1 + 1;
constexpr uint8_t kF9 = scan::kF1 + 8;

// Control characters of the keys that differ from their letters.
constexpr uint8_t kCtrlG = 0x07;
constexpr uint8_t kCtrlL = 0x0C;
constexpr uint8_t kCtrlN = 0x0E;
constexpr uint8_t kCtrlP = 0x10;
constexpr uint8_t kCtrlZ = 0x1A;

// The help screen, code page 437 ("ä" 84h, "ö" 94h, "ü" 81h, "ß" E1h).
constexpr const char* kHelp[] = {
    " Tasten                                            eine beliebige Taste: zur\x81"
    "ck",
    "",
    " q Q Esc          Ende; der letzte Bildschirm bleibt stehen",
    " j e Enter Down   eine Zeile vor        k y Up          eine Zeile zur\x81"
    "ck",
    " f Space z PgDn   eine Seite vor        b w PgUp        eine Seite zur\x81"
    "ck",
    " d                halbe Seite vor       u               halbe Seite zur\x81"
    "ck",
    " g < Home         an den Anfang         G > End         ans Ende",
    " Left Right       8 Spalten zur Seite",
    " /Text Enter      vorw\x84rts suchen       ?Text Enter     r\x81"
    "ckw\x84rts suchen",
    " n                weitersuchen          N               in Gegenrichtung",
    " S                vorw\x84rts suchen wie /",
    "                  (gro\xE1 wie klein, jeder Treffer markiert)",
    " Ctrl-L           neu zeichnen          Ctrl-Z          anhalten, weiter mit fg",
    " h F1             diese Hilfe",
    " F9               den Text drucken",
    " F2               den Text in die Datei der Statuszeile schreiben",
};

constexpr char kKeysNote[] = " q=Ende,/=Suche,h=Hilfe,F2=";
constexpr char kWriteNote[] = " schreiben";
constexpr char kNotFound[] = " Nicht gefunden: ";
constexpr char kNoSearch[] = " Noch kein Suchtext: / oder ? sucht";
constexpr char kHelpNote[] =
    " Hilfe: eine beliebige Taste f\x81hrt zum Text zur\x81"
    "ck";
constexpr uint8_t kForwardPrompt[] = "/$";
constexpr uint8_t kBackwardPrompt[] = "?$";

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

// clang-format off
const Viewer::KeyEntry Viewer::kPagerKeys[] = {
    {scan::kQ, &Viewer::Quit},                // q Q
    {scan::kEsc, &Viewer::Quit},
    {scan::kSlash, &Viewer::PagerSearch},     // / forward, ? backward
    {scan::kKeypadSlash, &Viewer::PagerSearch},
    {scan::kS, &Viewer::PagerSearch},         // S forward
    {scan::kN, &Viewer::PagerRepeat},         // n N; Ctrl-N a line down
    {scan::kG, &Viewer::PagerStart},          // g; G to the end
    {scan::kComma, &Viewer::PagerStart},      // <
    {scan::kHome, &Viewer::PagerStart},
    {scan::kPeriod, &Viewer::PagerEnd},       // >
    {scan::kEnd, &Viewer::PagerEnd},
    {scan::kJ, &Viewer::PagerLineDown},
    {scan::kE, &Viewer::PagerLineDown},
    {scan::kEnter, &Viewer::PagerLineDown},
    {scan::kDown, &Viewer::PagerLineDown},
    {scan::kK, &Viewer::PagerLineUp},
    {scan::kY, &Viewer::PagerLineUp},
    {scan::kUp, &Viewer::PagerLineUp},
    {scan::kP, &Viewer::PagerLineUp},         // Ctrl-P only
    {scan::kF, &Viewer::PagerPageDown},
    {scan::kSpace, &Viewer::PagerPageDown},
    {scan::kZ, &Viewer::PagerPageDown},       // z; Ctrl-Z stops the program
    {scan::kPgDn, &Viewer::PagerPageDown},
    {scan::kB, &Viewer::PagerPageUp},
    {scan::kW, &Viewer::PagerPageUp},
    {scan::kPgUp, &Viewer::PagerPageUp},
    {scan::kD, &Viewer::PagerHalfDown},
    {scan::kU, &Viewer::PagerHalfUp},
    {scan::kH, &Viewer::PagerHelp},
    {scan::kF1, &Viewer::PagerHelp},
    {scan::kL, &Viewer::PagerRepaint},        // Ctrl-L only
    {scan::kLeft, &Viewer::ScrollLeft},
    {scan::kRight, &Viewer::ScrollRight},
    {kF9, &Viewer::PagerPrint},
    {kF2, &Viewer::PagerWrite},
    {0, nullptr},
};
// clang-format on

// ---------------------------------------------------------------- moving

LoopEntry Viewer::PagerStart(pc::Key key, uint16_t n) {
  if (key.scan == scan::kComma && key.ch != '<') return LoopEntry::kNextKey;
  if (key.scan == scan::kG && key.ch == 'G') return PagerEnd(key, n);
  if (key.scan == scan::kG && key.ch == kCtrlG) return LoopEntry::kNextKey;
  return ToStart(key, n);
}

LoopEntry Viewer::PagerEnd(pc::Key key, uint16_t n) {
  if (key.scan == scan::kPeriod && key.ch != '>') return LoopEntry::kNextKey;
  // The end is where the text ends: all of it is read first.
  while (WaitForText()) {
  }
  return ToEnd(key, feed_ ? doc_.LineCount() : n);
}

bool Viewer::TakeText() {
  if (!feed_ || !feed_->Take()) return false;
  store_.ExtendIndexes();
  return true;
}

bool Viewer::WaitForText() {
  if (!feed_) return false;
  // What has arrived first, without waiting; then the wait.
  if (!TakeText() && !feed_->WaitMore()) return false;
  store_.ExtendIndexes();
  return true;
}

LoopEntry Viewer::PagerLineDown(pc::Key key, uint16_t n) { return LineDown(key, n); }

LoopEntry Viewer::PagerLineUp(pc::Key key, uint16_t n) {
  if (key.scan == scan::kP && key.ch != kCtrlP) return LoopEntry::kNextKey;
  return LineUp(key, n);
}

LoopEntry Viewer::PagerPageDown(pc::Key key, uint16_t n) {
  if (key.scan == scan::kZ && key.ch == kCtrlZ) {
    pc_.StopProgram();
    return LoopEntry::kFullRedraw;
  }
  return PageDown(key, n);
}

LoopEntry Viewer::PagerPageUp(pc::Key key, uint16_t n) { return PageUp(key, n); }

// Half a page is half the text rows, as less has it.
LoopEntry Viewer::PagerHalfDown(pc::Key, uint16_t n) {
  const int last_start = static_cast<int>(n) - status_row_;  // N - R, as for LineDown
  if (last_start < 0 || top_ > last_start) return LoopEntry::kNextKey;
  const int t = static_cast<int>(top_) + std::max((status_row_ - 1) / 2, 1);
  top_ = static_cast<uint16_t>(std::min(t, last_start + 1));
  return LoopEntry::kRedraw;
}

LoopEntry Viewer::PagerHalfUp(pc::Key, uint16_t) {
  if (top_ == 0) return LoopEntry::kNextKey;
  const int t = static_cast<int>(top_) - std::max((status_row_ - 1) / 2, 1);
  top_ = static_cast<uint16_t>(std::max(t, 0));
  return LoopEntry::kRedraw;
}

// ---------------------------------------------------------------- search

LoopEntry Viewer::PagerSearch(pc::Key key, uint16_t n) {
  const bool backward = key.scan == scan::kSlash && key.ch == '?';
  // The string searched for so far, for an empty line: that repeats it.
  const std::array<uint8_t, kSearchBufferSize> before = search_;
  FillStatusRow(0x20);
  pc_.WriteDollarString(backward ? kBackwardPrompt : kForwardPrompt);
  search_[0] = kSearchCapacity;
  pc_.BufferedInput(search_);
  const bool resized = pc_.GeometryChanged();
  if (resized) ReadGeometry();
  search_backward_ = backward;
  LoopEntry entry = LoopEntry::kRedraw;
  if (search_[1] == 0) {
    // An empty line repeats the last search, if there is one, as n does.
    search_ = before;
    if (search_[1] != 0) entry = PagerFind(backward, true, n);
  } else {
    for (size_t i = 0; i < search_[1]; ++i) search_[2 + i] = Fold(search_[2 + i]);
    matcher_.Set(SearchString());
    entry = PagerFind(backward, false, n);
  }
  return resized ? LoopEntry::kFullRedraw : entry;
}

LoopEntry Viewer::PagerRepeat(pc::Key key, uint16_t n) {
  if (key.ch == kCtrlN) return LineDown(key, n);
  if (search_[1] == 0) {
    pc_.Bell();
    SetNote(kNoSearch);
    return LoopEntry::kRedraw;
  }
  // n goes on in the search's direction, N in the other.
  return PagerFind(search_backward_ != (key.ch == 'N'), true, n);
}

// A new search forward starts at the top line, so that it finds the
// matches on the screen shown; a repeated one at the line after it; one
// backward at the line before it. The line found comes to the top.
LoopEntry Viewer::PagerFind(bool backward, bool repeated, uint16_t n) {
  const int32_t top = static_cast<int32_t>(top_);
  int32_t found = -1;
  if (backward) {
    found = FindBackward(top - 1, n);
  } else {
    // A search forward goes on through the text as it arrives, up to its end.
    uint32_t from = static_cast<uint32_t>(top + (repeated ? 1 : 0));
    found = FindForward(from, n);
    while (found < 0 && WaitForText()) {
      from = std::max<uint32_t>(from, n);
      n = doc_.LineCount();
      found = FindForward(from, n);
    }
  }
  if (found < 0) {
    pc_.Bell();
    SetNote(kNotFound, SearchString());
  } else {
    top_ = static_cast<uint16_t>(found);
  }
  return LoopEntry::kRedraw;
}

// Reverse video: foreground and background change places; on the
// monochrome adapter the reverse attribute itself (normal on it), so that a
// match shows however the adapter shows colours. Where the two are one
// colour the cell shows the other way round from its surroundings.
uint8_t Viewer::Reversed(uint8_t attr) const {
  if (segment_ == pc::kMonoSegment) return (attr & 0x77) == 0x70 ? 0x07 : 0x70;
  const uint8_t fg = attr & 0x07;
  const uint8_t bg = (attr >> 4) & 0x07;
  if (fg == bg) return bg == 0x07 ? 0x07 : 0x70;
  return static_cast<uint8_t>(fg << 4 | bg);
}

Pos Viewer::RenderMarkedLine(Pos p, uint16_t line) {
  // The matches, found in the line's plain bytes before the renderer fills
  // the same buffer with cells: column c is marked while c < marks[k].
  std::array<bool, LineBuffer::kCells> marked{};
  bool any = false;
  const size_t length = search_[1];
  if (length > 0 && line < doc_.LineCount()) {
    const PlainLine plain = DecodePlainLine(doc_, p, output_mode_, line_);
    const uint32_t end = std::min<uint32_t>(plain.count - 1, kSearchLimit);
    for (uint32_t at = 0; at + length <= end;) {
      const int found = matcher_.Find(std::span<const uint8_t>(line_.bytes() + at, end - at));
      if (found < 0) break;
      const uint32_t from = at + static_cast<uint32_t>(found);
      std::fill_n(marked.begin() + from, length, true);
      any = true;
      at = from + static_cast<uint32_t>(length);
    }
  }
  const Pos next = RenderLine(doc_, p, line, render_, *this, line_);
  if (any) {
    for (size_t c = 0; c < marked.size(); ++c) {
      if (marked[c]) line_.cells[c].attr = Reversed(line_.cells[c].attr);
    }
  }
  return next;
}

// ---------------------------------------------------------------- screens

void Viewer::SetNote(std::string_view text, std::span<const uint8_t> tail) {
  note_length_ = 0;
  for (const uint8_t b : Bytes(text)) {
    if (note_length_ < note_.size()) note_[note_length_++] = b;
  }
  for (const uint8_t b : tail) {
    if (note_length_ < note_.size()) note_[note_length_++] = b;
  }
}

// The status row: the keys and the write-out name, or a note, on the left;
// on the right the top line and the line count, and how far through the
// text (as far as it has arrived) the window's last row is.
void Viewer::DrawPagerStatus() {
  std::array<uint8_t, kStatusLength> row;
  row.fill(0x20);
  size_t used = 0;
  auto append = [&](std::span<const uint8_t> bytes) {
    for (const uint8_t b : bytes) {
      if (used < row.size()) row[used++] = b;
    }
  };
  if (note_length_ > 0) {
    append(std::span<const uint8_t>(note_.data(), note_length_));
  } else {
    const auto& field = doc_.Header().file_name;
    const auto name_end = std::find(field.begin(), field.end(), 0);
    append(Bytes(kKeysNote));
    append(std::span<const uint8_t>(field.begin(), name_end));
    append(Bytes(kWriteNote));
  }
  const uint32_t n = doc_.LineCount();
  const uint32_t rows = static_cast<uint32_t>(std::max(status_row_ - 1, 0));
  const uint32_t bottom = std::min<uint32_t>(static_cast<uint32_t>(top_) + rows, n);
  const unsigned first = n == 0 ? 0u : std::min<unsigned>(top_ + 1u, n);
  const unsigned percent = n == 0 ? 100u : static_cast<unsigned>(bottom * 100 / n);
  // Written from the right: " Zeile T/N PPP% ".
  size_t at = row.size();
  auto put = [&](uint8_t b) {
    if (at > 0) row[--at] = b;
  };
  auto number = [&](unsigned v, size_t width) {
    size_t digits = 0;
    do {
      put(static_cast<uint8_t>('0' + v % 10));
      v /= 10;
      ++digits;
    } while (v != 0);
    for (; digits < width; ++digits) put(0x20);
  };
  for (const char c : std::string_view(" %")) put(static_cast<uint8_t>(c));
  number(percent, 3);
  put(0x20);
  // While the text still arrives, its line count so far, with a "+".
  if (feed_ && !feed_->Ended()) put('+');
  number(static_cast<unsigned>(n), 0);
  put('/');
  number(first, 0);
  for (const char c : std::string_view(" elieZ ")) put(static_cast<uint8_t>(c));
  pc_.WriteString(doc_.Header().bar_attr, static_cast<uint8_t>(status_row_), 0, row);
}

LoopEntry Viewer::PagerHelp(pc::Key, uint16_t) {
  const uint8_t attr = doc_.Header().start_attr;
  const uint32_t columns = static_cast<uint32_t>(columns_);
  std::array<pc::Cell, LineBuffer::kCells> cells;
  for (int r = 1; r < status_row_; ++r) {
    const size_t i = static_cast<size_t>(r - 1);
    const std::string_view text = i < std::size(kHelp) ? kHelp[i] : "";
    for (size_t c = 0; c < cells.size(); ++c) {
      cells[c] = pc::Cell{c < text.size() ? static_cast<uint8_t>(text[c]) : uint8_t{0x20}, attr};
    }
    // Columns past the first 256 (wide screens) are blank.
    const uint32_t at = static_cast<uint32_t>(r) * columns * 2;
    for (uint32_t c = 0; c < columns && at + c * 2 < 0x10000; c += LineBuffer::kCells) {
      const uint32_t count = std::min<uint32_t>(columns - c, LineBuffer::kCells);
      pc_.WriteVideo(segment_, static_cast<uint16_t>(at + c * 2),
                     std::span<const pc::Cell>(cells.data(), count));
      cells.fill(pc::Cell{0x20, attr});
    }
  }
  SetNote(kHelpNote);
  DrawPagerStatus();
  note_length_ = 0;
  pc_.ReadKey();
  if (pc_.GeometryChanged()) ReadGeometry();
  return LoopEntry::kFullRedraw;
}

LoopEntry Viewer::PagerRepaint(pc::Key key, uint16_t) {
  if (key.ch != kCtrlL) return LoopEntry::kNextKey;
  pc_.RepaintScreen();
  return LoopEntry::kFullRedraw;
}

// ---------------------------------------------------------------- output

LoopEntry Viewer::PagerPrint(pc::Key key, uint16_t n) { return PrintDocument(key, n); }

// Write-out as T makes it: the text without its markup, TABs kept.
LoopEntry Viewer::PagerWrite(pc::Key key, uint16_t n) {
  return WriteDocument(pc::Key{key.scan, kModeWriteOut}, n);
}

}  // namespace viewer
