// The PC on a Windows console: the runner that sets the console up, builds
// the machine with the console's display and keyboard, runs a program on
// it and gives the console back as it found it.
//
// The PC's screen is the console window's visible part, its rows and
// columns the window's (at most 255 rows); the cells are drawn with
// WriteConsoleOutputW (console_map.h) just before the program waits for a
// key, before a program is started and at the end, and the cursor is put
// where the PC's is. Keys come from ReadConsoleInputW with processed,
// line and echo input off, so Ctrl-C and the rest arrive as keys; a change
// of the window's size (the console's event, or what the waiting keyboard
// sees when it looks at the window four times a second) is a resize and
// the program redraws. While a frame
// with blinking cells waits for a key, the backend flips those cells at the
// VGA's rate.
//
// The input and output modes, the cursor's shape and the text attribute
// are restored on every way out: the program's return or exit, Ctrl-C at a
// DOS line input, an exception, and the console's Ctrl-Break, close, log-off
// and shut-down events (on the thread the console starts for them, which
// then ends the process with 0C000013Ah, STATUS_CONTROL_C_EXIT, as Windows'
// own action would; while a program started with M runs, Ctrl-C and
// Ctrl-Break are that program's). The screen stays as the program left it, the
// cursor where the PC's is (the status row's start, where the viewer
// ends): the command interpreter's prompt then begins a new line below it,
// as COMMAND.COM's did.
//
// The test driver (tests/windows) learns when the program waits for a key:
// when ZIRKOMAT_CONSOLE_WAIT names a pair of events, the keyboard sets
// NAME.bios each time the program waits with the BIOS, NAME.dos each time
// DOS's line input waits, once the frame is drawn.
#pragma once

#include <functional>

#include "platform/pc/dos_host.h"
#include "platform/pc/machine.h"

namespace win {

// Whether standard output is a console (not redirected to a file or pipe).
bool StdoutIsConsole();

// Runs program on a PC shown on this process's console (CONIN$ and
// CONOUT$) and returns its exit code: 0 when program returns, the code of
// a pc::ProgramExit, 0xC000013A (the code of a console program ended with
// Ctrl-C) after pc::ProgramBreak. Any other exception is passed on once
// the console is restored. Throws std::runtime_error when there is no
// console.
int Run(pc::DosHost& host, const std::function<void(pc::Machine&)>& program);

}  // namespace win
