// The PC on a POSIX terminal: the runner that sets the terminal up, builds
// the machine with the terminal's display and keyboard, runs a program on
// it and gives the terminal back as it found it.
//
// Set-up, each step pushing its undo (the exit runs them in reverse):
//   - the terminal's modes: no echo, no canonical input, no signal keys, no
//     flow control, so Ctrl-C, Ctrl-S, Ctrl-Z and the rest reach the
//     program as keys;
//   - the presenter's drawing mode (automatic margins off where the
//     terminal switches them); no alternate screen and no keypad-transmit
//     mode are ever sent, so the last screen stays when the program ends;
//   - signal handling: SIGINT, SIGTERM, SIGHUP and SIGQUIT from outside and
//     the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restore
//     the terminal with async-signal-safe calls only, reinstall the handler
//     that was there before and raise the signal again. SIGTSTP restores and
//     stops; SIGCONT takes the program's modes back and repaints the screen.
//     SIGWINCH only wakes the keyboard through a pipe: the keyboard reads
//     the new geometry and reports it as a resize. SIGPIPE is ignored.
//
// On the way out (the program's return, its exit, Ctrl-C at a DOS line
// input, any exception) the final frame is presented, so the cursor stands
// where the machine's cursor is, attributes are reset, the cursor shown and
// the saved modes restored; the screen is not cleared. Then a new line
// (CR LF) is begun, as the command interpreter does after a program, so
// that what comes next (the shell's prompt, a message) stands below the
// last screen's cursor row: where that is the last row, the screen
// scrolls up by one. A program that leaves the screen cleared (ShowsSomething
// false) gets no new line, so its message starts at the top.
#pragma once

#include <functional>
#include <stdexcept>

#include "platform/pc/dos_host.h"
#include "platform/pc/machine.h"

namespace terminal {

class Terminfo;

bool StdoutIsTerminal();

// Whether a frame shows anything: a cell with a character other than a
// blank, or with a background colour.
bool ShowsSomething(const pc::Frame& frame);

// The terminal on standard output can move its cursor to a row and column
// (its description has cup): TERM=dumb and the like cannot show a screen.
bool CanAddressCursor();

struct Geometry {
  int rows = 25;
  int cols = 80;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The size of the terminal on fd: its window size (TIOCGWINSZ), else the
// description's lines and cols, else 25 x 80; at most 255 rows.
Geometry ReadGeometry(int fd, const Terminfo& terminfo);
Geometry ClampGeometry(int rows, int cols);

// Thrown by the terminal keyboard when the terminal's input has ended (a
// hang-up): there is no key left to wait for.
struct InputClosed : std::runtime_error {
  InputClosed() : std::runtime_error("the terminal's input has ended") {}
};

// An input besides the keys that the keyboard watches for the program
// (a text being read in while it is shown): while armed, input on fd, or
// its end, ends the wait for a key as the key {0, 0} and disarms it; the
// program arms it again once it has taken the input in.
struct WatchedInput {
  int fd = -1;
  bool armed = false;
};

// Runs program on a PC shown on this process's terminal (standard input and
// output, or /dev/tty where one of them is redirected) and returns its exit
// code: 0 when program returns, the code of a pc::ProgramExit. A terminal
// without colours is a monochrome adapter. After pc::ProgramBreak the
// terminal is restored, a new line begun and SIGINT raised with its default
// action, so the shell sees an interrupt. Any other exception is passed on
// once the terminal is restored. Throws std::runtime_error when there is no
// terminal to run on.
int Run(pc::DosHost& host, const std::function<void(pc::Machine&)>& program,
        WatchedInput* watched = nullptr);

}  // namespace terminal
