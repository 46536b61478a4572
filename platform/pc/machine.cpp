/*
 * Plays the text screen, keyboard and DOS calls of a PC for a program, on top of a display, a
 * keyboard and a host handed in. Screen writes change the cells in video_, which reach the display
 * when Present passes on a frame: before a wait for a key, before another program starts and at
 * the end. ReadKey also takes in a new screen size and may then replace the cell buffer. File and
 * printer calls go to the host, and their outcome passes through Critical, where the installed
 * handler decides on device errors.
 */
#include "platform/pc/machine.h"

#include <algorithm>

#include "platform/pc/keyboard.h"

namespace pc {

// The limits keep rows_ - 1 within a byte and the screen at least one cell large. Members are
// initialised in the order of their declaration, so rows_ and cols_ must be declared before
// video_.
Machine::Machine(Config config, Display& display, Keyboard& keyboard, DosHost& host)
    : display_(display),
      keyboard_(keyboard),
      host_(host),
      rows_(std::clamp(config.rows, 1, 255)),
      cols_(std::clamp(config.cols, 1, 1024)),
      mono_(config.mono),
      video_(static_cast<size_t>(rows_) * cols_, Cell{0x20, 0x07}) {}

uint8_t Machine::BdaByte(uint16_t offset) const {
  switch (offset) {
    case kBdaRowsMinus1:
      return static_cast<uint8_t>(rows_ - 1);
    case kBdaColumns:
      return static_cast<uint8_t>(cols_ & 0xFF);
    case kBdaColumns + 1:
      return static_cast<uint8_t>(cols_ >> 8);
    case kBdaCrtPort:
      return (mono_ ? kMonoCrtPort : kColourCrtPort) & 0xFF;
    case kBdaCrtPort + 1:
      return (mono_ ? kMonoCrtPort : kColourCrtPort) >> 8;
    default:
      return 0;
  }
}

uint16_t Machine::BdaWord(uint16_t offset) const {
  return static_cast<uint16_t>(BdaByte(offset) | (BdaByte(offset + 1) << 8));
}

// The span points into video_, so it no longer holds after a Resize, which a ReadKey may bring.
// For the segment of the other display kind it is empty.
std::span<Cell> Machine::Video(uint16_t segment) {
  if (segment != (mono_ ? kMonoSegment : kColourSegment)) return {};
  return video_;
}

// The offset counts bytes, two to a cell: on 80 columns, 160 is cell 80, the start of the second
// row. Cells past the end of the screen are dropped.
void Machine::WriteVideo(uint16_t segment, uint16_t offset, std::span<const Cell> cells) {
  if (segment != (mono_ ? kMonoSegment : kColourSegment)) return;
  // A cell starts at an even byte; an odd offset writes from the cell it falls in.
  for (size_t at = offset / 2, i = 0; i < cells.size() && at < video_.size(); ++i, ++at) {
    video_[at] = cells[i];
  }
}

Cell Machine::At(int row, int col) const {
  if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return Cell{0, 0};
  return video_[static_cast<size_t>(row) * cols_ + col];
}

// The position is stored unchecked, so the writes at the cursor test it against the screen first.
void Machine::SetCursor(uint8_t row, uint8_t col) {
  cursor_row_ = row;
  cursor_col_ = col;
}

void Machine::WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
  if (cursor_row_ >= rows_ || cursor_col_ >= cols_) return;
  size_t at = static_cast<size_t>(cursor_row_) * cols_ + cursor_col_;
  for (uint16_t i = 0; i < count && at < video_.size(); ++i, ++at) video_[at] = Cell{ch, attr};
}

void Machine::WriteChar(uint8_t ch, uint16_t count) {
  if (cursor_row_ >= rows_ || cursor_col_ >= cols_) return;
  size_t at = static_cast<size_t>(cursor_row_) * cols_ + cursor_col_;
  for (uint16_t i = 0; i < count && at < video_.size(); ++i, ++at) video_[at].ch = ch;
}

void Machine::Teletype(uint8_t ch) {
  auto scroll = [this] {
    std::copy(video_.begin() + cols_, video_.end(), video_.begin());
    // The new bottom row takes its colours from the last cell, which the copy leaves as it was.
    uint8_t keep = video_.back().attr;
    std::fill(video_.end() - cols_, video_.end(), Cell{0x20, keep});
    cursor_row_ = rows_ - 1;
  };
  switch (ch) {
    case 0x07:
      ++bells_;
      display_.Bell();
      return;
    case 0x08:
      if (cursor_col_ > 0) --cursor_col_;
      return;
    case 0x0A:
      if (++cursor_row_ >= rows_) scroll();
      return;
    case 0x0D:
      cursor_col_ = 0;
      return;
    default:
      break;
  }
  if (cursor_row_ < rows_ && cursor_col_ < cols_) {
    video_[static_cast<size_t>(cursor_row_) * cols_ + cursor_col_].ch = ch;
  }
  if (++cursor_col_ >= cols_) {
    cursor_col_ = 0;
    if (++cursor_row_ >= rows_) scroll();
  }
}

void Machine::SetBorder(uint8_t colour) { border_ = colour; }

void Machine::SetBlink(bool on) { blink_ = on; }

// Bytes such as 0x0D are stored as characters here, not acted on as in Teletype, and the cursor
// does not move.
void Machine::WriteString(uint8_t attr, uint8_t row, uint8_t col, std::span<const uint8_t> text) {
  if (row >= rows_ || col >= cols_) return;
  size_t at = static_cast<size_t>(row) * cols_ + col;
  for (uint8_t ch : text) {
    if (at >= video_.size()) break;
    video_[at++] = Cell{ch, attr};
  }
}

Key Machine::ReadKey() {
  host_.Idle();
  // Keys typed ahead are taken without showing the screens in between.
  if (!keyboard_.KeyWaiting()) Present();
  KeyEvent e = keyboard_.WaitKey();
  if (e.resized) {
    Resize(e.rows, e.cols);
    geometry_changed_ = true;
    // No key was pressed, so the caller gets an empty one and can learn of the new size from
    // GeometryChanged.
    return Key{0, 0};
  }
  return e.key;
}

bool Machine::GeometryChanged() {
  bool changed = geometry_changed_;
  geometry_changed_ = false;
  return changed;
}

void Machine::WriteDollarString(std::span<const uint8_t> text) {
  for (uint8_t ch : text) {
    if (ch == '$') break;
    Teletype(ch);
  }
}

// The editing of DOS line input: typed characters echo at the cursor,
// Backspace takes back the last one, a full record refuses more with the
// bell, Enter ends the line with the cursor at column 0, Esc throws away
// what was typed so far. The record's previous line is the template: F1 or
// Right copies its next character, F3 the rest of it, Del skips one.
// Ctrl-C ends the program as DOS does.
void Machine::BufferedInput(std::span<uint8_t> record) {
  if (record.size() < 2) return;
  // Byte 0 of the record is the room for the text and its CR, byte 1 the length without the CR,
  // and the text begins at byte 2. With record[0] at 10 in a span of 8 bytes, the capacity is 6
  // and 5 characters can be typed.
  const size_t capacity = std::min<size_t>(record[0], record.size() - 2);
  if (capacity == 0) return;
  const size_t max_chars = capacity - 1;

  // The template: what the record held, if it is a well-formed line.
  std::vector<uint8_t> tmpl;
  {
    size_t old = record[1];
    if (old < capacity && 2 + old < record.size() && record[2 + old] == 0x0D) {
      tmpl.assign(record.begin() + 2, record.begin() + 2 + old);
    }
  }
  size_t tmpl_pos = 0;
  std::vector<uint8_t> line;
  // The destructor clears in_dos_ however the loop is left, by Enter or by an exception.
  struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
  } busy(in_dos_);
  const int start_col = cursor_col_;

  auto echo = [this](uint8_t ch) { Teletype(ch); };
  auto put = [&](uint8_t ch) {
    if (line.size() >= max_chars) {
      Bell();
      return false;
    }
    line.push_back(ch);
    echo(ch);
    // Typing also moves on in the template: with "DIR A:" as the template, X and then F3 give "XIR
    // A:".
    if (tmpl_pos < tmpl.size()) ++tmpl_pos;
    return true;
  };
  auto rub_out = [&] {
    if (line.empty()) return;
    line.pop_back();
    if (tmpl_pos > 0) --tmpl_pos;
    // Backspace alone only moves the cursor, so a blank is written over the character and the
    // cursor moved back again.
    echo(chr::kBackspace);
    echo(' ');
    echo(chr::kBackspace);
  };

  for (;;) {
    // After a resize this is {0, 0}, which counts as an extended key without a case below and is
    // passed over.
    Key k = ReadKey();
    if (k.ch == chr::kCtrlC) {
      echo('^');
      echo('C');
      Present();
      throw ProgramBreak{};
    }
    if (k.ch == chr::kEnter) {
      std::copy(line.begin(), line.end(), record.begin() + 2);
      record[1] = static_cast<uint8_t>(line.size());
      record[2 + line.size()] = 0x0D;
      echo(0x0D);
      return;
    }
    if (k.ch == chr::kBackspace) {
      rub_out();
      continue;
    }
    if (k.ch == chr::kEsc) {  // start the line again
      while (!line.empty()) rub_out();
      tmpl_pos = 0;
      cursor_col_ = start_col;
      continue;
    }
    // An extended key: character 0, or 0xE0 with the scan code of a grey
    // cursor or editing key. 0xE0 with scan code 0 is the character "α"
    // typed by its code, and is put like any other.
    if (k.ch == chr::kExtended || (k.ch == chr::kGrey && k.scan != 0)) {
      switch (k.scan) {
        case scan::kF1:
        case scan::kRight:
          if (tmpl_pos < tmpl.size()) put(tmpl[tmpl_pos]);
          break;
        case scan::kF3:
          // put fails on a full line, which ends the copying after one bell.
          while (tmpl_pos < tmpl.size() && put(tmpl[tmpl_pos])) {
          }
          break;
        case scan::kDel:  // skip one template character
          if (tmpl_pos < tmpl.size()) ++tmpl_pos;
          break;
        case scan::kLeft:  // works as Backspace
          rub_out();
          break;
        default:
          break;
      }
      continue;
    }
    if (k.ch < 0x20 && k.ch != chr::kTab) continue;  // other control keys
    put(k.ch);
  }
}

// Loops until the outcome is no device error or the handler settles it; without a handler the call
// fails. The first outcome is passed in, so with up to 8 retries the host is called at most 9
// times.
DosResult Machine::Critical(DosResult result, const auto& retry) {
  for (int tries = 0; result.critical >= 0; ++tries) {
    CriticalAction action =
        vector_.handler ? vector_.handler(vector_.context, static_cast<uint8_t>(result.critical))
                        : kCritFail;
    switch (action) {
      case kCritIgnore:
        // The program sees success with a count of 0.
        return DosResult::Ok(0);
      case kCritRetry:
        if (tries < 8) {
          result = retry();
          continue;
        }
        return DosResult::Fail(kDosFailOnInt24);
      case kCritAbort:
        Exit(static_cast<uint8_t>(result.critical));
      case kCritFail:
      default:
        return DosResult::Fail(kDosFailOnInt24);
    }
  }
  return result;
}

DosResult Machine::CreateFile(std::string_view name, uint8_t attr) {
  // One lambda serves for the first call and the retries, so they pass the same arguments.
  auto call = [&] { return host_.Create(name, attr); };
  return Critical(call(), call);
}

DosResult Machine::WriteHandle(uint16_t handle, std::span<const uint8_t> bytes) {
  auto call = [&] {
    if (handle == kHandlePrinter) return host_.PrinterWrite(bytes);
    return host_.Write(handle, bytes);
  };
  return Critical(call(), call);
}

DosResult Machine::CloseHandle(uint16_t handle) {
  auto call = [&] { return host_.Close(handle); };
  return Critical(call(), call);
}

DosResult Machine::PrintChar(uint8_t ch) {
  auto call = [&] { return host_.PrinterWrite(std::span<const uint8_t>(&ch, 1)); };
  return Critical(call(), call);
}

DosResult Machine::Exec(std::string_view path, std::span<const uint8_t> tail) {
  Present();
  display_.Suspend();
  DosResult r = host_.Exec(path, tail);
  display_.Resume();
  return r;
}

// Does not return: the exception carries the exit code out to whoever runs the program.
void Machine::EndProgram(uint8_t code) {
  host_.Idle();
  Present();
  throw ProgramExit{code};
}

Frame Machine::CurrentFrame() const {
  return Frame{.cells = video_,
               .rows = rows_,
               .cols = cols_,
               .cursor_row = cursor_row_,
               .cursor_col = cursor_col_,
               .blink = blink_,
               .mono = mono_};
}

void Machine::Present() { display_.Present(CurrentFrame()); }

void Machine::StopProgram() {
  Present();
  display_.Stop();
}

void Machine::Resize(int rows, int cols) {
  rows = std::clamp(rows, 1, 255);
  cols = std::clamp(cols, 1, 1024);
  // A cell's index depends on the width: row 1, column 0 is index 80 at 80 columns but 132 at 132.
  // The cells are therefore copied one by one, with the old cols_ still in place.
  std::vector<Cell> next(static_cast<size_t>(rows) * cols, Cell{0x20, 0x07});
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(cols, cols_); ++c) {
      next[static_cast<size_t>(r) * cols + c] = video_[static_cast<size_t>(r) * cols_ + c];
    }
  }
  video_ = std::move(next);
  rows_ = rows;
  cols_ = cols;
  cursor_row_ = std::min(cursor_row_, rows_ - 1);
  cursor_col_ = std::min(cursor_col_, cols_ - 1);
}

}  // namespace pc
