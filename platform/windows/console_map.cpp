#include "platform/windows/console_map.h"

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"

namespace win {

ConsoleCell ShownCell(pc::Cell cell, bool blink, bool off) {
  uint16_t attr = cell.attr;
  if (blink && (attr & 0x80) != 0) {
    attr &= 0x7F;
    if (off) attr = static_cast<uint16_t>((attr & 0x70) | (attr >> 4));
  }
  return ConsoleCell{static_cast<char16_t>(pc::Cp437ToUnicode(cell.ch)), attr};
}

void ShownCells(const pc::Frame& frame, bool off, std::span<ConsoleCell> out) {
  const size_t n = std::min(out.size(), frame.cells.size());
  for (size_t i = 0; i < n; ++i) out[i] = ShownCell(frame.cells[i], frame.blink, off);
}

bool Blinks(const pc::Frame& frame) {
  if (!frame.blink) return false;
  for (const pc::Cell& c : frame.cells) {
    if ((c.attr & 0x80) != 0) return true;
  }
  return false;
}

namespace {

// The keypad's Enter and "/" are the grey keys that the BIOS reports with
// scan code E0h; the other grey keys have their own positions.
constexpr uint8_t kKeypadEnterOrSlash = 0xE0;
constexpr uint8_t kSlashPosition = 0x35;

std::optional<pc::Key> Given(pc::Key key) {
  if (key == pc::Key{}) return std::nullopt;
  return key;
}

}  // namespace

std::optional<pc::Key> KeyFromConsole(uint8_t scan, char16_t ch, uint32_t state) {
  const bool alt = (state & (kLeftAltPressed | kRightAltPressed)) != 0;
  const bool ctrl = (state & (kLeftCtrlPressed | kRightCtrlPressed)) != 0;
  const bool shift = (state & kShiftPressed) != 0;
  const bool enhanced = (state & kEnhancedKey) != 0;
  // AltGr is Ctrl and the right Alt: the character it gives is typed.
  const bool alt_gr =
      (state & kRightAltPressed) != 0 && (state & kLeftCtrlPressed) != 0 && ch >= 0x20;
  if (enhanced && !alt && !ctrl && (scan == pc::scan::kEnter || scan == kSlashPosition)) {
    return pc::Key{kKeypadEnterOrSlash, scan == pc::scan::kEnter ? pc::chr::kEnter : uint8_t{'/'}};
  }
  if ((alt || ctrl) && !alt_gr) {
    return Given(pc::KeyAt(scan, (alt ? pc::kAlt : 0) | (ctrl ? pc::kCtrl : 0)));
  }
  const pc::Key table = pc::KeyAt(scan, shift ? pc::kShift : 0);
  if (ch == 0) {
    // The keypad's cursor keys (Num Lock off) give character 0, the grey
    // ones 0E0h, as the table has them.
    if (!enhanced && table.ch == pc::chr::kGrey) return pc::Key{scan, pc::chr::kExtended};
    return Given(table);
  }
  const std::optional<uint8_t> byte =
      ch < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(ch)) : pc::UnicodeToCp437(ch);
  if (!byte) return std::nullopt;
  if (table.ch == *byte) return table;
  return pc::Key{scan, *byte};
}

ConsoleKeyEvent ConsoleEventFor(pc::Key key) {
  const uint16_t word = static_cast<uint16_t>(key.scan << 8 | key.ch);
  if (key.scan == kKeypadEnterOrSlash) {
    return {key.ch == pc::chr::kEnter ? pc::scan::kEnter : kSlashPosition, key.ch, kEnhancedKey};
  }
  struct Column {
    uint16_t pc::KeyWords::*word;
    uint32_t state;
  };
  constexpr Column kColumns[] = {{&pc::KeyWords::plain, 0},
                                 {&pc::KeyWords::shift, kShiftPressed},
                                 {&pc::KeyWords::ctrl, kLeftCtrlPressed},
                                 {&pc::KeyWords::alt, kLeftAltPressed}};
  for (const Column& column : kColumns) {
    for (size_t p = 0; p < pc::kKeyTable.size(); ++p) {
      if (pc::kKeyTable[p].*column.word != word || word == 0) continue;
      ConsoleKeyEvent e{static_cast<uint8_t>(p), 0, column.state};
      if (key.ch == pc::chr::kGrey) {
        e.state |= kEnhancedKey;
      } else if (column.state != kLeftAltPressed) {
        e.ch = key.ch;
      }
      return e;
    }
  }
  // A character of no key position (typed with Alt and the keypad).
  return {key.scan, static_cast<char16_t>(pc::Cp437ToUnicode(key.ch)), 0};
}

}  // namespace win
