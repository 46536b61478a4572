#include "viewer/viewer.h"

#include <algorithm>
#include <array>

#include "platform/pc/keyboard.h"
#include "viewer/key_dispatch.h"

namespace viewer {
namespace {

[[gnu::used, gnu::retain]] constexpr auto kCarriedMark = std::to_array(kProgramMark);

constexpr uint8_t kBarBlank = 0x20;
// The attribute bit a match's cells have toggled: blinking or a bright background.
constexpr uint8_t kMatchToggle = 0x80;
constexpr int kTitleColumns = 80;
constexpr int kStatusClearColumns = 80;

// The status template positions the viewer writes into.
constexpr size_t kStatusNameAt = 49;
constexpr size_t kStatusLineAt = 75;

// The critical-error handler: every critical error fails the DOS call, so
// the system never stops the screen with a question.
pc::CriticalAction FailEveryCriticalError(void*, uint8_t) { return pc::kCritFail; }

}  // namespace

const Viewer::KeyEntry Viewer::kMainKeys[] = {
    {pc::scan::kM, &Viewer::LaunchMenu},
    {pc::scan::kS, &Viewer::NewSearch},
    {pc::scan::kD, &Viewer::PrintDocument},
    {pc::scan::kSpace, &Viewer::ContinueSearch},
    {pc::scan::kW, &Viewer::ContinueSearch},
    {pc::scan::kI, &Viewer::ContentsList},
    {pc::scan::kT, &Viewer::WriteDocument},
    {pc::scan::kLeft, &Viewer::ScrollLeft},
    {pc::scan::kRight, &Viewer::ScrollRight},
    {pc::scan::kUp, &Viewer::LineUp},
    {pc::scan::kDown, &Viewer::LineDown},
    {pc::scan::kPgUp, &Viewer::PageUp},
    {pc::scan::kPgDn, &Viewer::PageDown},
    {pc::scan::kHome, &Viewer::ToStart},
    {pc::scan::kEnd, &Viewer::ToEnd},
    {pc::scan::kEsc, &Viewer::Quit},
    {0, nullptr},
};

Viewer::Viewer(pc::Platform& pc, const Document& doc, DocumentCheck* check, KeySet keys,
               TextFeed* feed)
    : pc_(pc),
      doc_(doc),
      check_(check),
      store_(doc),
      line_{},
      pager_(keys == KeySet::kPager),
      feed_(pager_ ? feed : nullptr) {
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
  segment_ = pc::VideoSegmentFor(pc_.BdaWord(pc::kBdaCrtPort));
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
  LoopEntry next = LoopEntry::kFullRedraw;
  for (;;) {
    if (next == LoopEntry::kEnd) ExitSteps();
    Enter(next);
    next = NextKey();
  }
}

void Viewer::ExitSteps(uint8_t code) {
  pc_.SetBlink(true);
  pc_.SetBorder(0);
  pc_.SetCriticalVector(saved_vector_);
  pc_.Exit(code);
}

void Viewer::EndDamaged() {
  // Nothing of a damaged document stays on the screen.
  const pc::Cell blank{0x20, 0x07};
  const uint32_t columns = static_cast<uint32_t>(columns_);
  for (uint32_t r = 0; r <= static_cast<uint32_t>(status_row_); ++r) {
    for (uint32_t c = 0; c < columns && (r * columns + c) * 2 < 0x10000; ++c) {
      pc_.WriteVideo(segment_, static_cast<uint16_t>((r * columns + c) * 2),
                     std::span<const pc::Cell>(&blank, 1));
    }
  }
  pc_.SetCursor(0, 0);
  ExitSteps(kExitDamaged);
}

// ---------------------------------------------------------------- key loop

void Viewer::Enter(LoopEntry entry) {
  switch (entry) {
    case LoopEntry::kFullRedraw:
      DrawTitle();
      [[fallthrough]];
    case LoopEntry::kStatusClearRedraw:
      ClearStatusRow();
      [[fallthrough]];
    case LoopEntry::kRedraw:
      Redraw();
      break;
    case LoopEntry::kNextKey:
    case LoopEntry::kEnd:
      break;
  }
}

LoopEntry Viewer::NextKey() {
  pc::Key key;
  const KeyEntry* e = ReadKeyAndDispatch(pc_, pager_ ? kPagerKeys : kMainKeys, key);
  if (pc_.GeometryChanged()) {
    ReadGeometry();
    return LoopEntry::kFullRedraw;
  }
  if (pager_) {
    // A note on the status row stands until the next key.
    const bool noted = note_length_ > 0;
    note_length_ = 0;
    // What the feed brought while the key was awaited is shown either way.
    const bool grown = TakeText();
    const LoopEntry entry = e ? (this->*e->handler)(key, doc_.LineCount()) : LoopEntry::kNextKey;
    return (noted || grown) && entry == LoopEntry::kNextKey ? LoopEntry::kRedraw : entry;
  }
  // The main loop hands the line count through to the handler.
  if (e) return (this->*e->handler)(key, doc_.LineCount());
  if (key.scan >= pc::scan::kF1 && key.scan <= pc::scan::kF10) {
    // F1 to F9 are chapters 1 to 9, F10 chapter 0.
    return ChapterJump(static_cast<uint8_t>((key.scan - pc::scan::kF1 + 1) % 10));
  }
  return LoopEntry::kNextKey;
}

LoopEntry Viewer::Quit(pc::Key, uint16_t) { return LoopEntry::kEnd; }

// ---------------------------------------------------------------- drawing

void Viewer::DrawTitle() {
  pc_.WriteString(doc_.Header().bar_attr, 0, 0,
                  std::span<const uint8_t>(doc_.Header().title).first(kTitleColumns));
}

void Viewer::ClearStatusRow() {
  pc_.WriteCharAttr(kBarBlank, doc_.Header().bar_attr, kStatusClearColumns);
}

void Viewer::FillStatusRow(uint8_t ch) { pc_.WriteChar(ch, kStatusLength); }

void Viewer::CopyRowToScreen() {
  const uint32_t columns = static_cast<uint32_t>(columns_);
  const uint32_t at = static_cast<uint32_t>(row_) * columns * 2;
  if (row_ >= 0 && at + columns * 2 <= 0x10000) {
    const uint32_t from = std::min<uint32_t>(offset_, LineBuffer::kCells);
    const uint32_t shown = std::min<uint32_t>(columns, LineBuffer::kCells - from);
    pc_.WriteVideo(segment_, static_cast<uint16_t>(at),
                   std::span<const pc::Cell>(line_.cells + from, shown));
    // Columns past the LineBuffer's 256 cells (wide screens at large
    // offsets) show as blanks in the attribute of the row's last cell.
    const pc::Cell blank{0x20, line_.cells[LineBuffer::kCells - 1].attr};
    for (uint32_t c = shown; c < columns; ++c) {
      pc_.WriteVideo(segment_, static_cast<uint16_t>(at + c * 2),
                     std::span<const pc::Cell>(&blank, 1));
    }
  }
  ++row_;
}

void Viewer::Redraw() {
  Pos p = store_.SeekLine(top_);
  row_ = 1;
  uint16_t line = top_;
  const uint16_t n = doc_.LineCount();
  while (row_ < status_row_ && pager_) {
    p = RenderMarkedLine(p, line);
    CopyRowToScreen();
    ++line;
  }
  while (row_ < status_row_) {
    Match m = SearchLine(p);
    p = RenderLine(doc_, p, line, render_, *this, line_);
    if (m.found && line < n) {
      for (unsigned c = m.at; c < m.at + m.length; ++c) line_.cells[c].attr ^= kMatchToggle;
    }
    CopyRowToScreen();
    ++line;
  }
  if (pager_) {
    DrawPagerStatus();
  } else {
    // The top line, 1-based, as four digits; from 10,000 on five digits,
    // which take the place of the character before them.
    uint32_t shown = static_cast<uint32_t>(top_) + 1;
    status_[kStatusLineAt - 1] = doc_.Header().status[kStatusLineAt - 1];
    size_t first = shown > 9999 ? kStatusLineAt - 1 : kStatusLineAt;
    for (size_t i = kStatusLength; i-- > first;) {
      status_[i] = static_cast<uint8_t>('0' + shown % 10);
      shown /= 10;
    }
    // The status row comes before the index pass in the first Redraw too,
    // so that the whole first screen is on display while the one pass over
    // the document builds the indexes; the pass changes nothing on the
    // screen.
    pc_.WriteString(doc_.Header().bar_attr, static_cast<uint8_t>(status_row_), 0, status_);
  }
  if (!store_.Built()) {
    pc_.Present();
    store_.BuildIndexes();
    if (check_ && !check_->Whole(store_.HoldsCountedLines())) EndDamaged();
  }
}

}  // namespace viewer
