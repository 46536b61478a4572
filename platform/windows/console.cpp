/*
 * Runs a program against the Windows console and puts the console back afterwards. Run stores the
 * old state in g_saved, takes the console over and builds the display, the keyboard and the
 * machine on it. ConsoleDisplay keeps the last frame so that it can draw it again; ConsoleKeyboard
 * uses that to blink while it waits, and hands the display each new window size. The control
 * handler reads g_saved on another thread, so the active flag in it decides who restores.
 */
#include "platform/windows/console.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/windows/console_map.h"

namespace win {
namespace {

constexpr UINT kControlCExit = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// What the console was before the program, for every way out. Kept in one
// place that the control handler's thread can reach too.
struct Saved {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0x07;
  // 1 while the console is in the program's modes, 0 while it is in the saved ones. It is changed
  // with interlocked calls because the handler's thread uses it too.
  volatile LONG active = 0;
};
Saved g_saved;

void Restore() {
  // The exchange lets exactly one caller through, even when the program's end and a control event
  // come together. A second call finds 0 and leaves the console alone.
  if (InterlockedExchange(&g_saved.active, 0) == 0) return;
  SetConsoleMode(g_saved.in, g_saved.in_mode);
  SetConsoleMode(g_saved.out, g_saved.out_mode);
  SetConsoleCursorInfo(g_saved.out, &g_saved.cursor);
  SetConsoleTextAttribute(g_saved.out, g_saved.attributes);
}

void TakeOver() {
  // ENABLE_EXTENDED_FLAGS without the quick edit flag turns quick edit off, so the mouse cannot
  // start a selection that holds up output.
  SetConsoleMode(g_saved.in, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleMode(g_saved.out, g_saved.out_mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
  CONSOLE_CURSOR_INFO shown = g_saved.cursor;
  shown.bVisible = TRUE;
  SetConsoleCursorInfo(g_saved.out, &shown);
  InterlockedExchange(&g_saved.active, 1);
}

// Ctrl-Break (Ctrl-C too, where another process sends it as an event),
// the console closed, log-off and shut-down: the console restored, the
// program ends with the code Windows gives a console program ended by
// them. While a program started with M runs (the console given back),
// Ctrl-C and Ctrl-Break are that program's.
BOOL WINAPI OnControl(DWORD event) {
  // TRUE marks the event as handled, so this process lives on while the started program deals with
  // it. The other events fall through and end the process even then.
  if (g_saved.active == 0 && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) return TRUE;
  Restore();
  ExitProcess(kControlCExit);
}

// How often a waiting keyboard looks at the window's size.
constexpr DWORD kGeometryPollMs = 250;

struct Geometry {
  int rows = 25;
  int cols = 80;
  SHORT top = 0;
  SHORT left = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry ReadGeometry(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  Geometry g;
  if (!GetConsoleScreenBufferInfo(out, &info)) return g;
  // The window's edges are inclusive, hence the + 1: top 0 and bottom 24 make 25 rows. The upper
  // limit also keeps rows within 255.
  g.rows = std::clamp(info.srWindow.Bottom - info.srWindow.Top + 1, 1, 255);
  g.cols = std::clamp(info.srWindow.Right - info.srWindow.Left + 1, 1, 1024);
  g.top = info.srWindow.Top;
  g.left = info.srWindow.Left;
  return g;
}

class ConsoleDisplay final : public pc::Display {
 public:
  explicit ConsoleDisplay(HANDLE out) : out_(out) {}

  // Keeps its own copy of the cells and points the stored frame at it, since Flip draws the frame
  // again after Present has returned. A new frame starts in the bright phase.
  void Present(const pc::Frame& frame) override {
    cells_.assign(frame.cells.begin(), frame.cells.end());
    frame_ = frame;
    frame_.cells = cells_;
    off_ = false;
    Draw();
    // However many bells were counted since the last frame, one is sounded, after the drawing.
    if (bells_ > 0) {
      DWORD written;
      WriteConsoleW(out_, L"\a", 1, &written, nullptr);
      bells_ = 0;
    }
  }
  void Bell() override { ++bells_; }
  // Restore also lowers active, which is how OnControl knows that the console has been given back;
  // TakeOver raises it again.
  void Suspend() override { Restore(); }
  void Resume() override { TakeOver(); }

  void SetGeometry(const Geometry& g) { geometry_ = g; }
  const Geometry& geometry() const { return geometry_; }
  bool Blinks() const { return win::Blinks(frame_); }
  // The blink's next phase.
  void Flip() {
    off_ = !off_;
    Draw();
  }
  // The blink's bright phase again, where the dark one is shown.
  void Steady() {
    if (off_) Flip();
  }

 private:
  void Draw() {
    // Frame and window can differ in size for a while after a resize, so only the part they share
    // is drawn.
    const int rows = std::min(frame_.rows, geometry_.rows);
    const int cols = std::min(frame_.cols, geometry_.cols);
    if (rows <= 0 || cols <= 0) return;
    std::vector<ConsoleCell> shown(cells_.size());
    ShownCells(frame_, off_, shown);
    std::vector<CHAR_INFO> info(static_cast<size_t>(rows) * cols);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        // The two arrays have different row lengths. With a frame of 80 columns in a window of 60,
        // row 2 starts at 160 in shown and at 120 in info.
        const ConsoleCell& cell = shown[static_cast<size_t>(r) * frame_.cols + c];
        CHAR_INFO& ci = info[static_cast<size_t>(r) * cols + c];
        ci.Char.UnicodeChar = static_cast<WCHAR>(cell.ch);
        ci.Attributes = cell.attr;
      }
    }
    // Screen buffer coordinates: the window may be scrolled down in its buffer, so its top left
    // corner is added. The right and bottom edges are inclusive.
    SMALL_RECT region{geometry_.left, geometry_.top, static_cast<SHORT>(geometry_.left + cols - 1),
                      static_cast<SHORT>(geometry_.top + rows - 1)};
    WriteConsoleOutputW(out_, info.data(),
                        COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, COORD{0, 0},
                        &region);
    // The cursor is held inside the drawn part, at its last row or column if the frame has it
    // further out.
    SetConsoleCursorPosition(
        out_, COORD{static_cast<SHORT>(geometry_.left + std::min(frame_.cursor_col, cols - 1)),
                    static_cast<SHORT>(geometry_.top + std::min(frame_.cursor_row, rows - 1))});
  }

  HANDLE out_;
  Geometry geometry_;
  std::vector<pc::Cell> cells_;
  pc::Frame frame_;
  bool off_ = false;
  int bells_ = 0;
};

class ConsoleKeyboard final : public pc::Keyboard {
 public:
  ConsoleKeyboard(HANDLE in, HANDLE out, ConsoleDisplay& display)
      : in_(in), out_(out), display_(display) {
    if (const char* name = std::getenv("ZIRKOMAT_CONSOLE_WAIT"); name != nullptr && *name) {
      bios_wait_ = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(name) + ".bios").c_str());
      dos_wait_ = OpenEventA(EVENT_MODIFY_STATE, FALSE, (std::string(name) + ".dos").c_str());
    }
  }
  ~ConsoleKeyboard() override {
    if (bios_wait_ != nullptr) CloseHandle(bios_wait_);
    if (dos_wait_ != nullptr) CloseHandle(dos_wait_);
  }
  void SetMachine(const pc::Machine* machine) { machine_ = machine; }

  pc::KeyEvent WaitKey() override {
    if (pending_) return Take();
    // The event is set only when no key is ready, so it marks a real wait. Until SetMachine has
    // been called it is the .bios one.
    if (!KeyWaiting()) {
      HANDLE wait = machine_ != nullptr && machine_->InDos() ? dos_wait_ : bios_wait_;
      if (wait != nullptr) SetEvent(wait);
    }
    for (;;) {
      // This also empties the input of records that mean nothing here, such as key releases; left
      // unread, they would make the wait below return at once every time.
      if (KeyWaiting()) return Take();
      const bool blinks = display_.Blinks();
      // The timeout serves two purposes: it paces the blink while something blinks, and at either
      // length it is the moment to look at the window's size.
      const DWORD r = WaitForSingleObject(in_, blinks ? kBlinkHalfPeriodMs : kGeometryPollMs);
      if (r == WAIT_TIMEOUT) {
        // A console whose window changes size without changing its
        // buffer sends no event: the window is looked at now and then.
        if (const Geometry g = ReadGeometry(out_); !(g == display_.geometry())) {
          display_.SetGeometry(g);
          return Resized(g);
        }
        if (blinks) display_.Flip();
      } else if (r != WAIT_OBJECT_0) {
        throw std::runtime_error("the console's input cannot be read");
      }
    }
  }

  // Takes the records ahead of the first key or resize off the input.
  bool KeyWaiting() override {
    while (!pending_) {
      DWORD count = 0;
      // ReadConsoleInputW blocks on an empty input, so the count is asked first. Records are read
      // singly, which leaves those after the first key in the console's queue.
      if (!GetNumberOfConsoleInputEvents(in_, &count) || count == 0) return false;
      INPUT_RECORD record;
      DWORD read = 0;
      if (!ReadConsoleInputW(in_, &record, 1, &read) || read == 0) return false;
      Consider(record);
    }
    return true;
  }

 private:
  void Consider(const INPUT_RECORD& record) {
    if (record.EventType == KEY_EVENT) {
      const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
      if (!k.bKeyDown) return;
      const std::optional<pc::Key> key =
          KeyFromConsole(static_cast<uint8_t>(k.wVirtualScanCode),
                         static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState);
      if (!key) return;
      pending_ = pc::KeyEvent{*key};
      // One record can stand for several presses: a count of 3 sets repeat_ to 2, and Take then
      // hands the key out three times. A count of 0 is treated as 1.
      repeat_ = std::max<int>(k.wRepeatCount, 1) - 1;
    } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      const Geometry g = ReadGeometry(out_);
      // A size that the waiting loop has already reported is not reported twice.
      if (g == display_.geometry()) return;
      display_.SetGeometry(g);
      pending_ = Resized(g);
      repeat_ = 0;
    }
  }

  static pc::KeyEvent Resized(const Geometry& g) {
    pc::KeyEvent e;
    e.resized = true;
    e.rows = g.rows;
    e.cols = g.cols;
    return e;
  }

  // Needs pending_ to be set; callers check that first. The key stays pending until its repeats
  // are used up.
  pc::KeyEvent Take() {
    pc::KeyEvent e = *pending_;
    if (repeat_ > 0) {
      --repeat_;
    } else {
      pending_.reset();
    }
    display_.Steady();
    return e;
  }

  HANDLE in_;
  HANDLE out_;
  ConsoleDisplay& display_;
  const pc::Machine* machine_ = nullptr;
  std::optional<pc::KeyEvent> pending_;
  int repeat_ = 0;
  HANDLE bios_wait_ = nullptr;
  HANDLE dos_wait_ = nullptr;
};

// CONIN$ and CONOUT$, whatever standard input and output are.
struct Channels {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  // Either open can fail alone, so the destructor checks each handle by itself.
  Channels() {
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~Channels() {
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  }
};

}  // namespace

bool StdoutIsConsole() {
  DWORD mode;
  // GetConsoleMode fails on a file or a pipe; the mode it reads is not used.
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int Run(pc::DosHost& host, const std::function<void(pc::Machine&)>& program) {
  Channels channels;
  // Nothing has been changed yet when this throws, so there is nothing to restore.
  if (channels.in == INVALID_HANDLE_VALUE || channels.out == INVALID_HANDLE_VALUE ||
      !GetConsoleMode(channels.in, &g_saved.in_mode) ||
      !GetConsoleMode(channels.out, &g_saved.out_mode)) {
    throw std::runtime_error("not connected to a console");
  }
  g_saved.in = channels.in;
  g_saved.out = channels.out;
  GetConsoleCursorInfo(channels.out, &g_saved.cursor);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(channels.out, &info)) g_saved.attributes = info.wAttributes;
  const Geometry geometry = ReadGeometry(channels.out);

  // Registered only after g_saved is filled, because the handler restores from it.
  SetConsoleCtrlHandler(OnControl, TRUE);
  TakeOver();
  ConsoleDisplay display(channels.out);
  display.SetGeometry(geometry);
  ConsoleKeyboard keyboard(channels.in, channels.out, display);
  pc::Machine::Config config;
  config.rows = geometry.rows;
  config.cols = geometry.cols;
  pc::Machine machine(config, display, keyboard, host);
  keyboard.SetMachine(&machine);

  // Shared by all the ways out below. It needs the machine and the channels alive, so it runs
  // before Run's locals go. The last frame is drawn while the console is still in the program's
  // modes.
  auto finish = [&] {
    try {
      display.Present(machine.CurrentFrame());
    } catch (...) {
      // the console is restored all the same
    }
    Restore();
    SetConsoleCtrlHandler(OnControl, FALSE);
  };
  try {
    program(machine);
  } catch (const pc::ProgramExit& exit) {
    finish();
    return exit.code;
  } catch (const pc::ProgramBreak&) {
    finish();
    // The same 32 bits as a signed int, -1073741510.
    return static_cast<int>(kControlCExit);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return 0;
}

}  // namespace win
