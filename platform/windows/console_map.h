// The PC's screen and keys as the Windows console holds them, without any
// Windows header: the backend (console.cpp) and the test driver
// (tests/windows) use it, and the host's unit tests check it.
//
// Cells: a console cell is a UTF-16 character and an attribute word whose
// low byte is the PC's attribute bit for bit (FOREGROUND_BLUE 1, GREEN 2,
// RED 4, INTENSITY 8, the background four bits above). The character is
// the code page 437 glyph (cp437.h). Bit 7 is the console's bright
// background; while the PC blinks, the console has no blink, so a blinking
// cell shows its background without bit 7 and the backend flips it
// between its two phases itself: the character in its colour (on), and
// the character in the background's colour (off).
//
// Keys: a console key event carries the PC's scan code (the key's
// position), the character the layout gives, and the modifier keys' state.
// KeyFromConsole turns it into the BIOS extended read's word through the
// one key table (keyboard.h); ConsoleEventFor gives the event a console
// sends for such a word, for the test driver that types keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/pc/cell.h"
#include "platform/pc/machine.h"

namespace win {

// The control key state of a console key event (the values of the
// console API's RIGHT_ALT_PRESSED and the rest).
inline constexpr uint32_t kRightAltPressed = 0x0001;
inline constexpr uint32_t kLeftAltPressed = 0x0002;
inline constexpr uint32_t kRightCtrlPressed = 0x0004;
inline constexpr uint32_t kLeftCtrlPressed = 0x0008;
inline constexpr uint32_t kShiftPressed = 0x0010;
inline constexpr uint32_t kEnhancedKey = 0x0100;

struct ConsoleCell {
  char16_t ch = u' ';
  uint16_t attr = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The blink's half period: the VGA turns blinking characters on and off
// every 16 frames of 70 Hz.
inline constexpr unsigned kBlinkHalfPeriodMs = 229;

// The console cell that shows a PC cell: `blink` is the adapter's blink
// setting (attribute bit 7 blinks rather than brightening the background),
// `off` the blink's dark phase.
ConsoleCell ShownCell(pc::Cell cell, bool blink, bool off);

// The console cells of a whole frame into out (frame.rows * frame.cols).
void ShownCells(const pc::Frame& frame, bool off, std::span<ConsoleCell> out);

// Whether anything on the frame blinks.
bool Blinks(const pc::Frame& frame);

// A console key event (key down) as the BIOS word; nothing for a key the
// BIOS gives nothing for (a modifier alone, a character code page 437
// lacks).
std::optional<pc::Key> KeyFromConsole(uint8_t scan, char16_t ch, uint32_t state);

// The key event a console gives for a BIOS word: its scan code,
// character and control key state.
struct ConsoleKeyEvent {
  uint8_t scan = 0;
  char16_t ch = 0;
  uint32_t state = 0;
};
ConsoleKeyEvent ConsoleEventFor(pc::Key key);

}  // namespace win
