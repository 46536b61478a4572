#include "viewer/viewer.h"

#include <algorithm>

#include "viewer/plain_text.h"
#include "viewer/search_filter.h"

namespace viewer {
namespace {

// Scan codes of the PC keyboard.
enum Scan : uint8_t {
  kScanEsc = 0x01,
  kScanW = 0x11,
  kScanT = 0x14,
  kScanI = 0x17,
  kScanS = 0x1F,
  kScanD = 0x20,
  kScanM = 0x32,
  kScanSpace = 0x39,
  kScanF1 = 0x3B,
  kScanF10 = 0x44,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
};

constexpr uint8_t kBarBlank = 0x20;
constexpr int kTitleColumns = 80;
constexpr int kStatusClearColumns = 80;
constexpr int kMaxOffset = 176;
constexpr int kOffsetStep = 8;
constexpr int kContentsPage = 22;
constexpr int kSelectedRow = 9;
constexpr uint8_t kSearchFill = 0xFA;
constexpr uint8_t kWriteFill = 0xF0;
constexpr uint8_t kArchive = 0x20;

// The status template positions the viewer writes into.
constexpr size_t kStatusNameAt = 49;
constexpr size_t kStatusLineAt = 75;

constexpr uint8_t kPrompt[] = "Suche : $";
constexpr char kShell[] = "C:\\COMMAND.COM";
constexpr uint8_t kMenuTail[] = {11, '/', 'C', ' ', 'Z', 'I', 'R', 'K', 'O', 'M', 'A', 'T', 0x0D};

// The critical-error handler: every critical error fails the DOS call, so
// the system never stops the screen with a question.
pc::CriticalAction FailEveryCriticalError(void*, uint8_t) { return pc::kCritFail; }

uint8_t Fold(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b & ~0x20) : b; }

// The contents key table: what a key does to the selection s.
enum class ContentsAction { First, Last, Back, PageBack, PageOn, Leave };
struct ContentsEntry {
  uint8_t scan;
  ContentsAction action;
};
constexpr ContentsEntry kContentsKeys[] = {
    {kScanHome, ContentsAction::First},  {kScanEnd, ContentsAction::Last},
    {kScanUp, ContentsAction::Back},     {kScanPgUp, ContentsAction::PageBack},
    {kScanPgDn, ContentsAction::PageOn}, {kScanEsc, ContentsAction::Leave},
    {0, ContentsAction::Leave},
};

// Waits for a key with the BIOS extended read and walks a key table, whose
// entry of scan code 0 ends it: gives the matching entry, or none. Only the
// scan code is compared.
template <class Entry>
const Entry* ReadKeyAndDispatch(pc::Machine& pc, const Entry* table, pc::Key& key) {
  key = pc.ReadKey();
  for (const Entry* e = table; e->scan != 0; ++e) {
    if (e->scan == key.scan) return e;
  }
  return nullptr;
}

}  // namespace

const Viewer::KeyEntry Viewer::kMainKeys[] = {
    {kScanM, &Viewer::LaunchMenu},       {kScanS, &Viewer::NewSearch},
    {kScanD, &Viewer::PrintDocument},    {kScanSpace, &Viewer::ContinueSearch},
    {kScanW, &Viewer::ContinueSearch},   {kScanI, &Viewer::ContentsList},
    {kScanT, &Viewer::WriteDocument},    {kScanLeft, &Viewer::ScrollLeft},
    {kScanRight, &Viewer::ScrollRight},  {kScanUp, &Viewer::LineUp},
    {kScanDown, &Viewer::LineDown},      {kScanPgUp, &Viewer::PageUp},
    {kScanPgDn, &Viewer::PageDown},      {kScanHome, &Viewer::ToStart},
    {kScanEnd, &Viewer::ToEnd},          {kScanEsc, &Viewer::Quit},
    {0, nullptr},
};

Viewer::Viewer(pc::Machine& pc, const Document& doc)
    : pc_(pc), doc_(doc), store_(doc), line_{} {
  render_.attr = doc.Header().start_attr;
  status_ = doc.Header().status;
}

std::span<const uint8_t> Viewer::SearchString() const {
  return std::span<const uint8_t>(search_).subspan(2, search_[1]);
}

// ---------------------------------------------------------------- start-up

void Viewer::ReadGeometry() {
  status_row_ = pc_.BdaByte(pc::kBdaRowsMinus1);
  page_ = status_row_ - 2;
  columns_ = pc_.BdaWord(pc::kBdaColumns);
  segment_ = (pc_.BdaWord(pc::kBdaCrtPort) & 0xFF) == 0xD4 ? pc::kColourSegment : pc::kMonoSegment;
  pc_.SetCursor(static_cast<uint8_t>(status_row_), 0);
}

void Viewer::StartUp() {
  ReadGeometry();
  std::copy(doc_.Header().file_name.begin(), doc_.Header().file_name.end(),
            status_.begin() + kStatusNameAt);
  search_[0] = 0;
  search_[1] = 0;
  saved_vector_ = pc_.GetCriticalVector();
  pc_.SetCriticalVector({&FailEveryCriticalError, nullptr});
}

void Viewer::Run() {
  StartUp();
  LoopEntry next = LoopEntry::FullRedraw;
  for (;;) {
    if (next == LoopEntry::End) ExitSteps();
    Enter(next);
    next = NextKey();
  }
}

void Viewer::ExitSteps() {
  pc_.SetBlink(true);
  pc_.SetBorder(0);
  pc_.SetCriticalVector(saved_vector_);
  pc_.Exit(0);
}

// ---------------------------------------------------------------- key loop

void Viewer::Enter(LoopEntry entry) {
  switch (entry) {
    case LoopEntry::FullRedraw:
      DrawTitle();
      [[fallthrough]];
    case LoopEntry::StatusClearRedraw:
      ClearStatusRow();
      [[fallthrough]];
    case LoopEntry::Redraw:
      Redraw();
      break;
    case LoopEntry::NextKey:
    case LoopEntry::End:
      break;
  }
}

LoopEntry Viewer::NextKey() {
  pc::Key key;
  const KeyEntry* e = ReadKeyAndDispatch(pc_, kMainKeys, key);
  if (pc_.GeometryChanged()) {
    ReadGeometry();
    return LoopEntry::FullRedraw;
  }
  // The main loop hands the line count through to the handler.
  if (e) return (this->*e->handler)(key, doc_.LineCount());
  if (key.scan >= kScanF1 && key.scan <= kScanF10) {
    return ChapterJump(static_cast<uint8_t>((key.scan - 0x3A) % 10));
  }
  return LoopEntry::NextKey;
}

LoopEntry Viewer::Quit(pc::Key, uint16_t) { return LoopEntry::End; }

// ---------------------------------------------------------------- drawing

void Viewer::DrawTitle() {
  pc_.WriteString(doc_.Header().bar_attr, 0, 0,
                  std::span<const uint8_t>(doc_.Header().title).first(kTitleColumns));
}

void Viewer::ClearStatusRow() { pc_.WriteCharAttr(kBarBlank, doc_.Header().bar_attr, kStatusClearColumns); }

void Viewer::FillStatusRow(uint8_t ch) { pc_.WriteChar(ch, kStatusLength); }

void Viewer::CopyRowToScreen() {
  std::span<pc::Cell> video = pc_.Video(segment_);
  const size_t columns = static_cast<size_t>(columns_);
  const size_t at = static_cast<size_t>(row_) * columns;
  if (row_ >= 0 && at + columns <= video.size()) {
    // Columns past the LineBuffer's 256 cells (wide screens at large
    // offsets) show as blanks in the attribute of the row's last cell.
    const pc::Cell blank{0x20, line_.cells[LineBuffer::kCells - 1].attr};
    for (size_t c = 0; c < columns; ++c) {
      size_t cell = offset_ + c;
      video[at + c] = cell < LineBuffer::kCells ? line_.cells[cell] : blank;
    }
  }
  ++row_;
}

void Viewer::Redraw() {
  Pos p = store_.SeekLine(top_);
  row_ = 1;
  uint16_t line = top_;
  const uint16_t n = doc_.LineCount();
  while (row_ < status_row_) {
    Match m = SearchLine(p);
    p = RenderLine(doc_, p, line, render_, *this, line_);
    if (m.found && line < n) {
      for (unsigned c = m.at; c < m.at + m.length; ++c) line_.cells[c].attr ^= 0x80;
    }
    CopyRowToScreen();
    ++line;
  }
  // The top line, 1-based, as four digits; from 10,000 on five digits,
  // which take the place of the character before them.
  uint32_t shown = static_cast<uint32_t>(top_) + 1;
  status_[kStatusLineAt - 1] = doc_.Header().status[kStatusLineAt - 1];
  size_t first = shown > 9999 ? kStatusLineAt - 1 : kStatusLineAt;
  for (size_t i = kStatusLength; i-- > first;) {
    status_[i] = static_cast<uint8_t>('0' + shown % 10);
    shown /= 10;
  }
  // The status row comes before the index pass in the first Redraw too, so
  // that the whole first screen is on display while the one pass over the
  // document builds the indexes; the pass changes nothing on the screen.
  pc_.WriteString(doc_.Header().bar_attr, static_cast<uint8_t>(status_row_), 0, status_);
  if (!store_.Built()) {
    pc_.Present();
    store_.BuildIndexes();
  }
}

// ---------------------------------------------------------------- scrolling
//
// Line arithmetic is plain integer arithmetic: for documents of fewer than
// 32,768 lines it agrees with the 16-bit signed and unsigned rules, and for
// larger ones it keeps working where 16-bit differences would wrap.

LoopEntry Viewer::ScrollLeft(pc::Key, uint16_t) {
  if (offset_ > 0) offset_ -= kOffsetStep;
  return LoopEntry::Redraw;
}

LoopEntry Viewer::ScrollRight(pc::Key, uint16_t) {
  if (offset_ < kMaxOffset) offset_ += kOffsetStep;
  return LoopEntry::Redraw;
}

LoopEntry Viewer::LineUp(pc::Key, uint16_t) {
  if (top_ == 0) return LoopEntry::NextKey;
  --top_;
  return LoopEntry::Redraw;
}

LoopEntry Viewer::LineDown(pc::Key, uint16_t n) {
  const int last_start = static_cast<int>(n) - status_row_;  // N - R
  if (last_start < 0 || top_ > last_start) return LoopEntry::NextKey;
  ++top_;
  return LoopEntry::Redraw;
}

LoopEntry Viewer::PageUp(pc::Key, uint16_t) {
  const int t = static_cast<int>(top_) - page_;
  top_ = static_cast<uint16_t>(std::max(t, 0));
  return LoopEntry::Redraw;
}

LoopEntry Viewer::PageDown(pc::Key, uint16_t n) {
  const int last_start = static_cast<int>(n) - status_row_;  // N - R
  if (last_start < 0) return LoopEntry::NextKey;
  const int t = static_cast<int>(top_) + page_;
  top_ = static_cast<uint16_t>(std::min(t, last_start + 1));
  return LoopEntry::Redraw;
}

LoopEntry Viewer::ToStart(pc::Key, uint16_t) {
  top_ = 0;
  offset_ = 0;
  return LoopEntry::Redraw;
}

LoopEntry Viewer::ToEnd(pc::Key, uint16_t n) {
  const int x = static_cast<int>(n) - page_ - 1;
  if (x >= 0) top_ = static_cast<uint16_t>(x);
  return LoopEntry::Redraw;
}

// ---------------------------------------------------------------- search

Match Viewer::SearchLine(Pos line_start) {
  const uint8_t length = search_[1];
  if (length == 0) return {};
  const PlainLine plain = DecodePlainLine(doc_, line_start, output_mode_, line_);
  const uint8_t* text = line_.bytes();
  const uint8_t* needle = search_.data() + 2;
  // The match lies inside the text before the CR, within its first 255 bytes.
  const uint32_t end = std::min<uint32_t>(plain.count - 1, 255);
  for (uint32_t p = 0; p + length <= end; ++p) {
    uint32_t i = 0;
    while (i < length && Fold(text[p + i]) == needle[i]) ++i;
    if (i == length) return {true, static_cast<uint16_t>(p), length};
  }
  return {};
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
    pc_.Bell();
    entry = LoopEntry::Redraw;
  } else {
    for (size_t i = 0; i < length; ++i) search_[2 + i] = Fold(search_[2 + i]);
    entry = ContinueSearch(key, n);
  }
  return resized ? LoopEntry::FullRedraw : entry;
}

LoopEntry Viewer::ContinueSearch(pc::Key, uint16_t n) {
  const uint32_t start = static_cast<uint32_t>(top_) + 10;
  if (search_[1] == 0) {
    pc_.Bell();
    return LoopEntry::Redraw;
  }
  // Each line's start is the one SeekLine gives: the line index holds every
  // 256th line of this same walk, so stepping on from the first seek finds
  // the same positions without walking from an index entry for every line.
  Pos p = start < n ? store_.SeekLine(static_cast<uint16_t>(start)) : 0;
  LineFilter filter(doc_, SearchString());
  WalkBehind behind(doc_, p);
  for (uint32_t cursor = start; cursor < n; ++cursor) {
    behind.At(p);
    const Pos next = SkipLine(doc_, p);
    if (filter.MayMatch(p, next) && SearchLine(p).found) {
      top_ = static_cast<uint16_t>(cursor >= 4 ? cursor - 4 : 0);
      return LoopEntry::Redraw;
    }
    p = next;
  }
  pc_.Bell();
  return LoopEntry::Redraw;
}

// ---------------------------------------------------------------- contents

void Viewer::DrawContents() {
  const int count = store_.ContentsCount();
  const uint8_t contents_attr = doc_.Header().contents_attr;
  const uint8_t selected_attr = doc_.Header().selection_attr;
  row_ = 1;
  for (int r = 1; r <= status_row_; ++r) {
    const int e = selection_ - 8 + (r - 1);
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
  if (count == 0) return LoopEntry::Redraw;
  render_.contents_mode = true;
  const uint8_t saved = render_.attr;
  for (;;) {
    DrawContents();
    pc::Key key;
    const ContentsEntry* e = ReadKeyAndDispatch(pc_, kContentsKeys, key);
    if (pc_.GeometryChanged()) {
      ReadGeometry();
      DrawTitle();
      continue;
    }
    int s = selection_;
    bool leave = false;
    if (e) {
      switch (e->action) {
        case ContentsAction::First: s = 0; break;
        case ContentsAction::Last: s = count; break;
        case ContentsAction::Back: s -= 1; break;
        case ContentsAction::PageBack: s -= kContentsPage; break;
        case ContentsAction::PageOn: s += kContentsPage; break;
        case ContentsAction::Leave: leave = true; break;
      }
    } else if (key.ch == 0x0D) {
      top_ = store_.ContentsLine(static_cast<size_t>(selection_));
      leave = true;
    } else {
      s += 1;
    }
    if (leave) break;
    selection_ = static_cast<int16_t>(std::clamp(s, 0, count - 1));
  }
  render_.contents_mode = false;
  render_.attr = saved;
  return LoopEntry::StatusClearRedraw;
}

std::optional<uint16_t> Viewer::FindChapterLine(uint8_t digit) const {
  Pos p = 0;
  const uint16_t n = doc_.LineCount();
  WalkBehind behind(doc_);
  for (uint32_t line = 0; line < n; ++line) {
    behind.At(p);
    if (doc_.At(p) == kTilde && doc_.At(p + 1) == '#' && doc_.At(p + 2) == '0' + digit) {
      return static_cast<uint16_t>(line);
    }
    p = SkipLine(doc_, p);
  }
  return std::nullopt;
}

LoopEntry Viewer::ChapterJump(uint8_t digit) {
  if (auto line = FindChapterLine(digit)) top_ = *line;
  return LoopEntry::Redraw;
}

// ---------------------------------------------------------------- output

LoopEntry Viewer::PrintDocument(pc::Key, uint16_t) {
  output_mode_ = kModeRaw;
  return OutputDocument(pc::kHandlePrinter);
}

LoopEntry Viewer::WriteDocument(pc::Key key, uint16_t) {
  output_mode_ = key.ch;
  FillStatusRow(kWriteFill);
  // The file-name field is a plain name of up to 12 bytes, read up to its
  // first 0 byte.
  const auto& field = doc_.Header().file_name;
  const auto name_end = std::find(field.begin(), field.end(), 0);
  const std::string_view name(reinterpret_cast<const char*>(field.data()),
                              static_cast<size_t>(name_end - field.begin()));
  pc::DosResult created = pc_.CreateFile(name, kArchive);
  if (!created.ok()) {
    pc_.Bell();
    output_mode_ = kModeSearch;
    return LoopEntry::FullRedraw;
  }
  return OutputDocument(created.value);
}

LoopEntry Viewer::OutputDocument(uint16_t handle) {
  const bool to_printer = handle == pc::kHandlePrinter;
  Pos p = 0;
  bool failed = false;
  WalkBehind behind(doc_);
  // Each line goes out in one write of its bytes and an LF. A line too long
  // for the LineBuffer with its LF goes out whole all the same, in pieces
  // of 512 bytes as they fill the buffer.
  uint32_t filled = 0;
  auto flush = [&] {
    if (!failed && filled > 0) {
      failed = !pc_.WriteHandle(handle, std::span<const uint8_t>(line_.bytes(), filled)).ok();
    }
    filled = 0;
  };
  for (uint32_t left = doc_.LineCount(); left > 0 && !failed; --left) {
    behind.At(p);
    uint32_t count = 0;
    p = DecodeLine(doc_, p, output_mode_, count, [&](uint8_t b) {
      if (filled == LineBuffer::kBytes) flush();
      line_.bytes()[filled++] = b;
    });
    if (filled == LineBuffer::kBytes) flush();
    line_.bytes()[filled++] = 0x0A;
    flush();
  }
  if (failed) {
    pc_.Bell();
    if (!to_printer) pc_.CloseHandle(handle);
  } else if (to_printer) {
    pc_.PrintChar(0x0C);
  } else if (!pc_.CloseHandle(handle).ok()) {
    pc_.Bell();
  }
  output_mode_ = kModeSearch;
  return LoopEntry::FullRedraw;
}

LoopEntry Viewer::LaunchMenu(pc::Key, uint16_t) {
  pc_.Exec(kShell, kMenuTail);
  pc_.SetCursor(static_cast<uint8_t>(status_row_), 0);
  return LoopEntry::FullRedraw;
}

}  // namespace viewer
