#include "platform/terminal/presenter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/terminal/terminfo.h"

namespace terminal {
namespace {

void AppendCode(std::string& s, int code) {
  s.push_back(';');
  s += std::to_string(code);
}

// Black on black on the monochrome display shows nothing.
bool MonoInvisible(uint8_t attr) { return (attr & 0x77) == 0x00; }

int Nearest256OfPc(int pc);

// A colour by its palette: base 38 for the foreground, 48 for the
// background.
void AppendColour(std::string& s, int base, int pc, Palette palette) {
  AppendCode(s, base);
  if (palette == Palette::kDirect) {
    const Rgb c = VgaColour(pc);
    AppendCode(s, 2);
    AppendCode(s, c.r);
    AppendCode(s, c.g);
    AppendCode(s, c.b);
  } else {
    AppendCode(s, 5);
    AppendCode(s, Nearest256OfPc(pc));
  }
}

// The levels of the 256-colour cube.
constexpr uint8_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

Rgb Palette256(int i) {
  if (i >= 232) {
    const auto v = static_cast<uint8_t>(8 + 10 * (i - 232));
    return {v, v, v};
  }
  const int n = i - 16;
  return {kCubeLevels[n / 36], kCubeLevels[n / 6 % 6], kCubeLevels[n % 6]};
}

// The nearest of the 256 colours to each PC colour, worked out once: the
// attribute strings ask for it 512 times when they are made.
int Nearest256OfPc(int pc) {
  static const std::array<uint8_t, 16> nearest = [] {
    std::array<uint8_t, 16> t{};
    for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(Nearest256(VgaColour(i)));
    return t;
  }();
  return nearest[pc & 0x0F];
}

}  // namespace

Rgb VgaColour(int pc) {
  // Each channel 0xAA where its bit is set, plus 0x55 for the bright ones;
  // brown is the exception (its green halved).
  pc &= 0x0F;
  if (pc == 6) return {0xAA, 0x55, 0x00};
  const auto level = [pc](int bit) {
    return static_cast<uint8_t>(((pc & bit) ? 0xAA : 0) + ((pc & 8) ? 0x55 : 0));
  };
  return {level(4), level(2), level(1)};
}

int Nearest256(Rgb c) {
  int best = 16;
  long best_distance = -1;
  for (int i = 16; i < 256; ++i) {
    const Rgb p = Palette256(i);
    const long dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

Palette ChoosePalette(const Terminfo& terminfo, const Settings& settings) {
  const int colours = terminfo.Number("colors");
  if (settings.theme_colours || colours < 8) return Palette::kTheme;
  if (settings.direct_colour || terminfo.Flag("RGB") || terminfo.Flag("Tc") || colours >= (1 << 24))
    return Palette::kDirect;
  if (colours >= 256) return Palette::k256;
  return Palette::kTheme;
}

std::string AttributeSgr(uint8_t attr, bool blink, int colours, bool mono, Highlight highlight,
                         Palette palette) {
  std::string s = "\x1b[0";
  bool bit7 = (attr & 0x80) != 0;
  const bool sixteen = colours >= 16 || palette != Palette::kTheme;
  // The opt-in highlights take bit 7 away from blink: reverse video (also
  // where a bright background cannot be had), or a bright background.
  const bool reverse = bit7 && (highlight == Highlight::kReverse ||
                                (highlight == Highlight::kBright && (mono || !sixteen)));
  if (bit7 && highlight == Highlight::kBright && !reverse) blink = false;
  if (reverse) bit7 = false;
  if (mono) {
    const int fg = attr & 0x07;
    const int bg = (attr >> 4) & 0x07;
    // Reverse video turns the reversed attribute back, so the two differ.
    if ((bg == 7 && fg == 0) != reverse) {
      AppendCode(s, 7);
    } else if (fg == 1 && !reverse) {
      AppendCode(s, 4);
    }
    if (attr & 0x08) AppendCode(s, 1);
    if (bit7 && blink) AppendCode(s, 5);
  } else {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    if (reverse) AppendCode(s, 7);
    if (palette != Palette::kTheme) {
      AppendColour(s, 38, fg, palette);
      AppendColour(s, 48, bit7 && !blink ? bg + 8 : bg, palette);
    } else {
      if (fg >= 8 && !sixteen) AppendCode(s, 1);
      AppendCode(s, (fg >= 8 && sixteen ? 90 : 30) + AnsiColour(fg & 7));
      AppendCode(s, (bit7 && !blink && sixteen ? 100 : 40) + AnsiColour(bg));
    }
    if (bit7 && blink) AppendCode(s, 5);
  }
  s.push_back('m');
  return s;
}

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* name = nullptr;
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate && *candidate) {
      name = candidate;
      break;
    }
  }
  if (!name) return false;
  // The codeset part of a locale name in any letter case: "UTF-8" or "utf8".
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded.find("utf-8") != std::string::npos || folded.find("utf8") != std::string::npos;
}

bool LocaleIsUtf8() {
  return LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

Presenter::Presenter(const Terminfo& terminfo, bool utf8, Palette palette)
    : terminfo_(terminfo),
      utf8_(utf8),
      colours_(std::max(terminfo.Number("colors"), 0)),
      palette_(palette) {
  const std::string rmam = terminfo.String("rmam");
  const std::string smam = terminfo.String("smam");
  if (!terminfo.Flag("am")) {
    last_cell_ = LastCell::kDirect;
  } else if (!rmam.empty() && !smam.empty()) {
    last_cell_ = LastCell::kMarginsOff;
    enter_ = rmam;
  } else if (std::string ich1 = terminfo.String("ich1"); !ich1.empty()) {
    last_cell_ = LastCell::kInsert;
    insert_on_ = ich1;
  } else if (std::string ich = terminfo.Format("ich", 1); !ich.empty()) {
    last_cell_ = LastCell::kInsert;
    insert_on_ = ich;
  } else if (terminfo.Has("smir") && terminfo.Has("rmir")) {
    last_cell_ = LastCell::kInsert;
    insert_on_ = terminfo.String("smir");
    insert_off_ = terminfo.String("rmir");
  } else if (terminfo.Flag("xenl")) {
    last_cell_ = LastCell::kDirect;
  } else {
    last_cell_ = LastCell::kSkip;
  }

  // Blanks to a row's end go out as one erase where the terminal fills
  // erased cells with the current background (bce).
  if (terminfo.Flag("bce")) erase_line_ = terminfo.String("el");

  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    if (utf8_) {
      const std::string& text = pc::Cp437ToUtf8(static_cast<uint8_t>(b));
      g.length = static_cast<uint8_t>(std::min(text.size(), sizeof g.bytes));
      std::copy_n(text.begin(), g.length, g.bytes);
    } else {
      g.bytes[0] = pc::Cp437ToAscii(static_cast<uint8_t>(b));
      g.length = 1;
    }
  }

  cr_ = terminfo.String("cr");
  down_ = terminfo.String("cud1");
  forward1_ = terminfo.String("cuf1");
  if (terminfo.Format("cuf", 2).empty()) cr_.clear();  // no relative moves without cuf

  hide_ = terminfo.String("civis");
  show_ = terminfo.String("cnorm");
  if (hide_.empty() || show_.empty()) hide_.clear();

  std::string sgr0 = terminfo.String("sgr0");
  leave_ = sgr0.empty() ? std::string("\x1b[m") : sgr0;
  if (last_cell_ == LastCell::kMarginsOff) leave_ += smam;
  leave_ += show_.empty() ? std::string("\x1b[?25h") : show_;

  reclaim_ = terminfo.String("rmcup") + terminfo.String("rmkx") +
             (sgr0.empty() ? std::string("\x1b[m") : sgr0) + smam +
             (show_.empty() ? std::string("\x1b[?25h") : show_);
}

std::string Presenter::TakeOutput() {
  std::string s;
  s.swap(out_);
  return s;
}

void Presenter::Bell() { out_.push_back('\a'); }

void Presenter::Forget() {
  valid_ = false;
  term_row_ = term_col_ = -1;
  term_sgr_ = -1;
  term_attr_ = -1;
}

void Presenter::Repaint() {
  if (cells_.empty()) return;
  Forget();
  std::vector<pc::Cell> cells = cells_;
  Present(pc::Frame{.cells = cells,
                    .rows = rows_,
                    .cols = cols_,
                    .cursor_row = cursor_row_,
                    .cursor_col = cursor_col_,
                    .blink = blink_,
                    .mono = mono_});
}

// The cursor goes where it must by the shortest way the terminal offers:
// an absolute move, or from where it stands a return, a line down and a
// move forward (never a line down from the last row, which would scroll).
void Presenter::MoveTo(int row, int col) {
  if (row == term_row_ && col == term_col_) return;
  const std::string_view move = Cup(row, col);
  if (term_row_ >= 0 && term_col_ >= 0 && !cr_.empty()) {
    // The relative way: its pieces and their length.
    bool reachable = false;
    bool down = false;
    bool back = false;
    int from = term_col_;
    if (row == term_row_) {
      reachable = true;
    } else if (row == term_row_ + 1 && row < rows_ && !down_.empty()) {
      down = true;
      from = 0;
      reachable = true;
    }
    if (reachable) {
      if (col < from) {
        back = true;
        from = 0;
      }
      const std::string_view forward = col > from ? Forward(col - from) : std::string_view();
      const size_t length =
          (down ? cr_.size() + down_.size() : 0) + (back ? cr_.size() : 0) + forward.size();
      if ((col == from || !forward.empty()) && length < move.size()) {
        if (down) {
          out_ += cr_;
          out_ += down_;
        }
        if (back) out_ += cr_;
        out_ += forward;
        term_row_ = row;
        term_col_ = col;
        return;
      }
    }
  }
  out_ += move;
  term_row_ = row;
  term_col_ = col;
}

std::string_view Presenter::Cup(int row, int col) {
  const size_t i = static_cast<size_t>(row) * cols_ + col;
  if (row < 0 || col < 0 || row >= rows_ || col >= cols_ || i >= moves_.size()) {
    move_scratch_ = terminfo_.MoveTo(row, col);
    return move_scratch_;
  }
  if (moves_[i] == 0) {
    const std::string move = terminfo_.MoveTo(row, col);
    if (move.empty() || move.size() > 0xFF || move_text_.size() > 0xFFFFFF) {
      move_scratch_ = move;
      return move_scratch_;
    }
    moves_[i] = static_cast<uint32_t>(move_text_.size()) << 8 | static_cast<uint32_t>(move.size());
    move_text_ += move;
  }
  return std::string_view(move_text_).substr(moves_[i] >> 8, moves_[i] & 0xFF);
}

std::string_view Presenter::Forward(int n) {
  if (n == 1 && !forward1_.empty()) return forward1_;
  if (n < 0 || static_cast<size_t>(n) >= forward_.size()) {
    move_scratch_ = terminfo_.Format("cuf", n);
    return move_scratch_;
  }
  if (forward_[n].empty()) forward_[n] = terminfo_.Format("cuf", n);
  return forward_[n];
}

// A few unchanged cells between the terminal's cursor and the next cell to
// send, all in the attribute in force, are written again when that takes
// fewer bytes than moving the cursor over them.
void Presenter::BridgeTo(int row, int col) {
  if (row != term_row_ || term_col_ < 0 || term_col_ >= col || col - term_col_ > kMaxBridge) return;
  const size_t row_start = static_cast<size_t>(row) * cols_;
  size_t bytes = 0;
  for (int k = term_col_; k < col; ++k) {
    const pc::Cell c = cells_[row_start + k];
    if (c.attr != term_attr_) return;
    bytes += glyphs_[c.ch].length;
  }
  if (bytes >= Cup(row, col).size()) return;
  for (int k = term_col_; k < col; ++k) PutGlyph(cells_[row_start + k]);
}

void Presenter::PrepareAttributes() {
  const int setting = (blink_ ? 1 : 0) | (mono_ ? 2 : 0);
  if (setting == sgr_setting_) return;
  sgr_setting_ = setting;
  for (int a = 0; a < 256; ++a) {
    sgr_[a] = AttributeSgr(static_cast<uint8_t>(a), blink_, colours_, mono_ || colours_ < 8,
                           highlight_, palette_);
    sgr_class_[a] = static_cast<uint8_t>(a);
    for (int b = 0; b < a; ++b) {
      if (sgr_[b] == sgr_[a]) {
        sgr_class_[a] = static_cast<uint8_t>(b);
        break;
      }
    }
  }
}

void Presenter::SetAttribute(uint8_t attr) {
  term_attr_ = attr;
  if (sgr_class_[attr] == term_sgr_) return;
  out_ += sgr_[attr];
  term_sgr_ = sgr_class_[attr];
}

void Presenter::PutGlyph(pc::Cell cell) {
  SetAttribute(cell.attr);
  uint8_t ch = cell.ch;
  if ((mono_ || colours_ < 8) && MonoInvisible(cell.attr)) ch = 0x20;
  out_.append(glyphs_[ch].bytes, glyphs_[ch].length);
  if (++term_col_ >= cols_) term_row_ = term_col_ = -1;  // at the margin: not trusted
}

// The last cell of the screen by the insert trick: the last glyph goes one
// cell to the left, then its left neighbour is inserted in front of it,
// which pushes it into the corner without a wrap.
void Presenter::PutLastCell(pc::Cell left, pc::Cell last) {
  const int row = rows_ - 1;
  MoveTo(row, cols_ - 2);
  PutGlyph(last);
  term_row_ = term_col_ = -1;
  MoveTo(row, cols_ - 2);
  SetAttribute(left.attr);
  out_ += insert_on_;
  PutGlyph(left);
  out_ += insert_off_;
  term_row_ = term_col_ = -1;
}

void Presenter::Present(const pc::Frame& frame) {
  const int rows = std::max(frame.rows, 0);
  const int cols = std::max(frame.cols, 0);
  const size_t count = static_cast<size_t>(rows) * cols;
  const bool full = !valid_ || rows != rows_ || cols != cols_ || frame.blink != blink_ ||
                    frame.mono != mono_ || cells_.size() != count;
  if (full) {
    Forget();
    cells_.assign(count, pc::Cell{});
  }
  if (rows != rows_ || cols != cols_ || moves_.size() != count) {
    moves_.assign(count, 0);
    move_text_.clear();
    forward_.assign(static_cast<size_t>(cols) + 1, std::string());
  }
  rows_ = rows;
  cols_ = cols;
  blink_ = frame.blink;
  mono_ = frame.mono;
  PrepareAttributes();
  auto cell_at = [&frame](size_t i) {
    return i < frame.cells.size() ? frame.cells[i] : pc::Cell{0x20, 0x07};
  };

  // When nothing is drawn, the frame sends no more than a cursor move.
  const size_t mark = out_.size();
  // A full repaint hides the cursor while it runs; a change of a few rows
  // goes out in one write too quickly for the cursor's path to show.
  const bool hide = full && !hide_.empty();
  if (hide) out_ += hide_;
  bool drawn = false;

  const bool can_erase = !erase_line_.empty() && !mono_ && colours_ >= 8;
  for (int r = 0; r < rows; ++r) {
    const size_t row_start = static_cast<size_t>(r) * cols;
    // Where the row's trailing blanks of one attribute begin.
    int blank_tail = cols;
    if (can_erase && cols > 0) {
      const pc::Cell last = cell_at(row_start + cols - 1);
      while (blank_tail > 0) {
        const pc::Cell c = cell_at(row_start + blank_tail - 1);
        if ((c.ch != 0x20 && c.ch != 0x00) || c.attr != last.attr) break;
        --blank_tail;
      }
    }
    for (int c = 0; c < cols; ++c) {
      const size_t i = row_start + c;
      const pc::Cell cell = cell_at(i);
      const bool corner = r == rows - 1 && c == cols - 1;
      if (!full && cells_[i] == cell) continue;
      if (c >= blank_tail && cols - c >= kMinErase) {
        MoveTo(r, c);
        SetAttribute(cell.attr);
        out_ += erase_line_;
        for (int k = c; k < cols; ++k) cells_[row_start + k] = cell_at(row_start + k);
        drawn = true;
        break;
      }
      if (corner && last_cell_ == LastCell::kSkip) {
        cells_[i] = cell;
        continue;
      }
      if (corner && last_cell_ == LastCell::kInsert && cols >= 2) {
        PutLastCell(cell_at(i - 1), cell);
        cells_[i - 1] = cell_at(i - 1);
        cells_[i] = cell;
        drawn = true;
        continue;
      }
      // Near the start of the next row: a return and a line down, then
      // the cells before it written again where that is shorter.
      if (r == term_row_ + 1 && term_col_ >= 0 && c > 0 && c <= kMaxBridge && !cr_.empty() &&
          !down_.empty()) {
        out_ += cr_;
        out_ += down_;
        term_row_ = r;
        term_col_ = 0;
      }
      BridgeTo(r, c);
      MoveTo(r, c);
      PutGlyph(cell);
      cells_[i] = cell;
      drawn = true;
    }
  }
  valid_ = true;

  const int cursor_row = std::clamp(frame.cursor_row, 0, std::max(rows - 1, 0));
  const int cursor_col = std::clamp(frame.cursor_col, 0, std::max(cols - 1, 0));
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  if (!drawn) out_.resize(mark);
  if (rows > 0 && cols > 0) MoveTo(cursor_row, cursor_col);
  if (drawn && hide) out_ += show_;
}

}  // namespace terminal
