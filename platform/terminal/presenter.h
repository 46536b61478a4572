// The PC screen on a terminal.
//
// The presenter keeps the last frame it sent and, for each new frame, sends
// only the cells that differ, an attribute code (SGR) only where the
// attribute changes, and cursor moves (cup) to reach them. Every row is
// addressed with cursor moves; nothing ever makes the terminal scroll. The
// last cell of the screen is written with automatic margins off where the
// terminal can switch them (rmam/smam), else by writing it one cell to the
// left and inserting its neighbour in front of it, else (a terminal that
// does not wrap, or one that defers the wrap) directly; a terminal with
// none of these keeps that one cell unpainted.
//
// Every screen byte is shown by its code page 437 glyph in UTF-8, 0x00 as a
// blank and 0x01 to 0x1F and 0x7F as their graphic glyphs, so no byte of the
// screen ever reaches the terminal as a control. Where the locale is not
// UTF-8 the glyphs are plain ASCII stand-ins (pc::Cp437ToAscii).
//
// Colours: the 16 PC colours are those the VGA shows (VgaColour), sent as
// their exact RGB values (SGR 38;2 and 48;2) where the terminal takes direct
// colour, as the nearest of the 256-colour palette's fixed colours (38;5
// and 48;5 with 16 to 255, never the theme's 0 to 15) where it has 256, and
// otherwise as the terminal's theme colours (ChoosePalette): PC colour i is
// ANSI colour ((i&1)<<2)|(i&2)|((i&4)>>2) (red and blue change places),
// foreground 30+a, or 90+a for i of 8 and more, background 40+a. Attribute
// bit 7 is blink (SGR 5) while the frame's blink setting is on, else a
// bright background (100+a, or the bright colour's RGB or palette entry).
// With fewer than 16 theme colours the bright colours become the plain
// ones, with bold standing for a bright foreground. On a monochrome adapter (or a terminal with
// fewer than 8 colours) attributes show as the monochrome display shows them: foreground 1
// underlined, bit 3 bold, 0x70 reversed, bit 7 blinking, and black on black as blanks. The opt-in
// highlight (settings.h) shows bit 7 as reverse video, or as a bright background whatever the blink
// setting.
//
// The SGR sequence of every attribute is computed once per blink and
// monochrome setting, and the cursor moves (cup, cuf) once per geometry as
// they are first needed; presenting a frame formats no sequence.
//
// All output collects in one buffer that the owner sends in one write.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/cell.h"
#include "platform/pc/machine.h"
#include "platform/terminal/settings.h"

namespace terminal {

class Terminfo;

// The ANSI colour number of a PC colour (0 to 7).
constexpr int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// PC colour i (0 to 15) as the VGA shows it: #000000, #0000AA, ... #FFFFFF.
Rgb VgaColour(int pc);

// The colour of the 256-colour palette nearest to c (by the sum of the
// squared differences), among its fixed ones: the 6 x 6 x 6 cube (16 to
// 231) and the grey ramp (232 to 255).
int Nearest256(Rgb c);

// How colours are sent.
enum class Palette {
  kTheme,   // the terminal's own 8 or 16 colours, as its theme shows them
  k256,     // the nearest of the 256-colour palette's fixed colours
  kDirect,  // the VGA's RGB values
};

// The palette for a terminal: direct colour where its description says
// so (the RGB or Tc flag, or 2^24 colours) or COLORTERM does
// (settings.direct_colour), 256 colours where it has them, else its theme
// colours; always the theme colours with ZIRKOMAT_PALETTE=terminal or
// fewer than 8 colours (monochrome).
Palette ChoosePalette(const Terminfo& terminfo, const Settings& settings);

// The complete SGR sequence, starting from a reset, for a PC attribute.
std::string AttributeSgr(uint8_t attr, bool blink, int colours, bool mono,
                         Highlight highlight = Highlight::kAsTheAdapter,
                         Palette palette = Palette::kTheme);

// Whether the locale is UTF-8: the first of LC_ALL, LC_CTYPE and LANG that
// is set and not empty names UTF-8 (or utf8); an unset locale is "C".
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);
bool LocaleIsUtf8();  // from the environment

class Presenter {
 public:
  Presenter(const Terminfo& terminfo, bool utf8, Palette palette = Palette::kTheme);

  // Appends what brings the terminal from the last frame to this one,
  // ending with the cursor at the frame's cursor position.
  void Present(const pc::Frame& frame);
  void Bell();
  // The terminal's contents are unknown: the next Present sends every cell.
  void Forget();
  // Forget, and send the last frame again.
  void Repaint();

  // The bytes waiting to be written.
  const std::string& Output() const { return out_; }
  std::string TakeOutput();

  // What puts the terminal into the presenter's way of drawing (automatic
  // margins off where it switches them), and what takes it out again
  // (attributes reset, margins back, cursor shown).
  const std::string& EnterBytes() const { return enter_; }
  const std::string& LeaveBytes() const { return leave_; }
  // What takes the terminal back to its usual modes after another program
  // had it, whatever that program left switched on: the normal screen, not
  // the alternate one; the cursor keys and keypad in their normal mode;
  // attributes reset; automatic margins on; the cursor shown. EnterBytes
  // goes after it.
  const std::string& ReclaimBytes() const { return reclaim_; }

  int Colours() const { return colours_; }
  Palette PaletteInUse() const { return palette_; }
  // How attribute bit 7 shows (settings.h); from the next frame on.
  void SetHighlight(Highlight highlight) {
    highlight_ = highlight;
    sgr_setting_ = -1;
    Forget();
  }

 private:
  enum class LastCell { kDirect, kMarginsOff, kInsert, kSkip };

  static constexpr int kMinErase = 4;   // blanks worth an erase to the row's end
  static constexpr int kMaxBridge = 8;  // unchanged cells worth writing again

  void MoveTo(int row, int col);
  std::string_view Cup(int row, int col);  // the absolute move, cached
  std::string_view Forward(int n);         // cuf with n, cached
  void PrepareAttributes();
  void BridgeTo(int row, int col);
  void SetAttribute(uint8_t attr);
  void PutGlyph(pc::Cell cell);
  void PutLastCell(pc::Cell left, pc::Cell last);

  const Terminfo& terminfo_;
  bool utf8_;
  int colours_;
  Palette palette_;
  LastCell last_cell_;
  std::string insert_on_, insert_off_;
  std::string hide_, show_;
  std::string erase_line_;
  std::string cr_, down_, forward1_;  // relative cursor moves
  std::string enter_, leave_, reclaim_;

  // The last frame sent.
  bool valid_ = false;
  std::vector<pc::Cell> cells_;
  int rows_ = 0;
  int cols_ = 0;
  bool blink_ = true;
  bool mono_ = false;
  Highlight highlight_ = Highlight::kAsTheAdapter;
  int cursor_row_ = 0;
  int cursor_col_ = 0;

  // The glyph of each screen byte in the terminal's encoding.
  struct Glyph {
    char bytes[4];
    uint8_t length;
  };
  std::array<Glyph, 256> glyphs_{};

  // The SGR sequence of each attribute for blink_ and mono_, and for each
  // attribute the first attribute with the same sequence.
  std::array<std::string, 256> sgr_;
  std::array<uint8_t, 256> sgr_class_{};
  int sgr_setting_ = -1;  // the blink and mono setting sgr_ holds

  // Cursor moves of this geometry: cup of cell i as moves_[i] (offset in
  // move_text_ << 8 | length, 0 while not yet formatted); cuf with n.
  std::vector<uint32_t> moves_;
  std::string move_text_;
  std::vector<std::string> forward_;
  std::string move_scratch_;  // a move outside the tables

  // What the terminal is at: cursor (-1 unknown) and attribute code.
  int term_row_ = -1;
  int term_col_ = -1;
  int term_sgr_ = -1;  // the sgr_class_ of the code in force
  int term_attr_ = -1;

  std::string out_;
};

}  // namespace terminal
