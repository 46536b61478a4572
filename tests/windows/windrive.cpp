// WINDRIVE [OPTION...] KEYS SCREENS PROGRAM [ARGUMENT...]: runs a console
// program in this console with a key script, for the tests of the Windows
// build.
// KEYS holds the keys as little-endian BIOS words (tests/dos/screen_record.h);
// each is typed with WriteConsoleInputW as the console gives it (the scan
// code, the character, the modifier keys; a key-down and a key-up event).
// The program learns of the driver through ZIRKOMAT_CONSOLE_WAIT
// (platform/windows/console.h) and tells it each time it waits for a key:
// at a wait with the BIOS the driver reads the whole window back with
// ReadConsoleOutputW and records it, with the cursor, in SCREENS (the
// format of screen_record.h, the characters turned back into code page
// 437, the attribute word's low byte); at a wait of DOS's line input it
// types on without recording. A used-up script types Esc and Enter in
// turn. When the program ends, the last screen is recorded with its exit
// code (header bytes 6 and 7, which a console cannot tell, are 0FFh).
// The console's input and output modes, its cursor, its text attribute
// (set to 1Eh for the run) and its code pages must then be as they were
// before the program: the driver fails otherwise.
// Options:
//   --blink          every key wait is recorded twice: at once, and again
//                    when the window has changed (the blink's next phase),
//                    or after 1.5 s
//   --resize N R C   at the key wait before the script's key N (from 0),
//                    once it is recorded, the console is made R rows by C
//                    columns (buffer and window) in place of a key; the
//                    program's next wait is recorded as usual
//   --break          at the first key wait after the script's last key,
//                    once it is recorded, the console's Ctrl-Break event
//                    goes to the program in place of a key
//                    (SendControlEvent)
//   --close          the same with the event of the console window closed
//   --stdin FILE     the program's standard input is a pipe that FILE's
//                    bytes are written into
// A program that neither waits nor ends within 30 seconds is ended and the
// driver fails. Exit codes: 0 done, 1 a failure, 2 a usage error.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/keyboard.h"
#include "platform/windows/console_map.h"
#include "tests/dos/screen_record.h"

namespace {

// The exit code when the console or the events cannot be had: a run that
// has done nothing yet (EX_TEMPFAIL).
constexpr int kNoConsole = 75;

using Bytes = std::vector<uint8_t>;

bool ReadAll(const wchar_t* path, Bytes& out) {
  FILE* f = _wfopen(path, L"rb");
  if (f == nullptr) return false;
  uint8_t block[4096];
  for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;)
    out.insert(out.end(), block, block + n);
  fclose(f);
  return true;
}

bool WriteAll(const wchar_t* path, const Bytes& bytes) {
  FILE* f = _wfopen(path, L"wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The console's window: its cells and the cursor.
struct Window {
  int rows = 0, cols = 0, cursor_row = 0, cursor_col = 0;
  std::vector<CHAR_INFO> cells;
  bool operator==(const Window& o) const {
    if (rows != o.rows || cols != o.cols || cursor_row != o.cursor_row ||
        cursor_col != o.cursor_col || cells.size() != o.cells.size()) {
      return false;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].Char.UnicodeChar != o.cells[i].Char.UnicodeChar ||
          cells[i].Attributes != o.cells[i].Attributes) {
        return false;
      }
    }
    return true;
  }
};

Window ReadWindow(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(out, &info);
  const SMALL_RECT w = info.srWindow;
  Window window;
  window.rows = w.Bottom - w.Top + 1;
  window.cols = w.Right - w.Left + 1;
  window.cursor_row = info.dwCursorPosition.Y - w.Top;
  window.cursor_col = info.dwCursorPosition.X - w.Left;
  window.cells.resize(static_cast<size_t>(window.rows) * window.cols);
  SMALL_RECT region = w;
  ReadConsoleOutputW(out, window.cells.data(),
                     COORD{static_cast<SHORT>(window.cols), static_cast<SHORT>(window.rows)},
                     COORD{0, 0}, &region);
  return window;
}

void Record(const Window& window, Bytes& screens, uint8_t kind, uint8_t code = 0) {
  const bool end = kind == screens::kEnd;
  const uint8_t header[screens::kHeaderBytes] = {kind,
                                                 static_cast<uint8_t>(window.rows),
                                                 static_cast<uint8_t>(window.cols),
                                                 static_cast<uint8_t>(window.cursor_row),
                                                 static_cast<uint8_t>(window.cursor_col),
                                                 code,
                                                 static_cast<uint8_t>(end ? 0xFF : 0),
                                                 static_cast<uint8_t>(end ? 0xFF : 0)};
  screens.insert(screens.end(), header, header + screens::kHeaderBytes);
  for (const CHAR_INFO& c : window.cells) {
    const auto byte = pc::UnicodeToCp437(c.Char.UnicodeChar);
    screens.push_back(byte ? *byte : static_cast<uint8_t>('?'));
    screens.push_back(static_cast<uint8_t>(c.Attributes & 0xFF));
  }
}

// The window once it differs from `before`, or after 1.5 s.
Window NextChange(HANDLE out, const Window& before) {
  const ULONGLONG until = GetTickCount64() + 1500;
  for (;;) {
    Window now = ReadWindow(out);
    if (!(now == before) || GetTickCount64() >= until) return now;
    Sleep(10);
  }
}

void Type(HANDLE in, pc::Key key) {
  const win::ConsoleKeyEvent e = win::ConsoleEventFor(key);
  INPUT_RECORD records[2] = {};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    k.bKeyDown = i == 0;
    k.wRepeatCount = 1;
    k.wVirtualScanCode = e.scan;
    k.uChar.UnicodeChar = static_cast<WCHAR>(e.ch);
    k.dwControlKeyState = e.state;
  }
  DWORD written;
  WriteConsoleInputW(in, records, 2, &written);
}

// The console's buffer and window, R rows by C columns from the top left:
// the buffer first where it grows, the window first where it shrinks.
bool Resize(HANDLE out, int rows, int cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return false;
  const COORD grown{static_cast<SHORT>(std::max<int>(cols, info.dwSize.X)),
                    static_cast<SHORT>(std::max<int>(rows, info.dwSize.Y))};
  const SMALL_RECT window{0, 0, static_cast<SHORT>(cols - 1), static_cast<SHORT>(rows - 1)};
  return SetConsoleScreenBufferSize(out, grown) && SetConsoleWindowInfo(out, TRUE, &window) &&
         SetConsoleScreenBufferSize(out, COORD{static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
}

// A console control event for a process, delivered as the console
// delivers it: a thread of the process's own that starts at the system's
// CtrlRoutine, which calls the process's handlers and, where none takes
// the event, ends the process.
bool SendControlEvent(HANDLE process, DWORD event) {
  const HMODULE base = GetModuleHandleW(L"kernelbase.dll");
  const FARPROC routine = base != nullptr ? GetProcAddress(base, "CtrlRoutine") : nullptr;
  if (routine == nullptr) return false;
  HANDLE thread =
      CreateRemoteThread(process, nullptr, 0,
                         reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool blink = false;
  size_t resize_at = SIZE_MAX;
  bool control = false;
  int resize_rows = 0, resize_cols = 0;
  DWORD control_event = CTRL_BREAK_EVENT;
  const wchar_t* stdin_file = nullptr;
  for (;;) {
    const std::wstring option = argc > 1 ? argv[1] : L"";
    int used = 0;
    if (option == L"--blink") {
      blink = true;
      used = 1;
    } else if (option == L"--resize" && argc > 4) {
      resize_at = wcstoul(argv[2], nullptr, 10);
      resize_rows = static_cast<int>(wcstol(argv[3], nullptr, 10));
      resize_cols = static_cast<int>(wcstol(argv[4], nullptr, 10));
      used = 4;
    } else if (option == L"--break" || option == L"--close") {
      control = true;
      control_event = option == L"--break" ? CTRL_BREAK_EVENT : CTRL_CLOSE_EVENT;
      used = 1;
    } else if (option == L"--stdin" && argc > 2) {
      stdin_file = argv[2];
      used = 2;
    }
    if (used == 0) break;
    argc -= used;
    argv += used;
  }
  if (argc < 4 || (resize_at != SIZE_MAX && (resize_rows < 1 || resize_cols < 1))) {
    fprintf(
        stderr,
        "usage: WINDRIVE [--blink] [--resize N ROWS COLS] [--break | --close] [--stdin FILE] KEYS "
        "SCREENS PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  Bytes words;
  if (!ReadAll(argv[1], words) || words.size() % 2 != 0) {
    fprintf(stderr, "WINDRIVE: cannot read the key script\n");
    return 1;
  }
  std::vector<pc::Key> keys;
  for (size_t i = 0; i + 1 < words.size(); i += 2) keys.push_back(pc::Key{words[i + 1], words[i]});

  const std::wstring name = L"zirkomat-windrive-" + std::to_wstring(GetCurrentProcessId());
  HANDLE bios = CreateEventW(nullptr, FALSE, FALSE, (name + L".bios").c_str());
  HANDLE dos = CreateEventW(nullptr, FALSE, FALSE, (name + L".dos").c_str());
  SetEnvironmentVariableW(L"ZIRKOMAT_CONSOLE_WAIT", name.c_str());
  // On a busy machine wine's console may not take the handles at once:
  // tried for up to five seconds.
  auto open_console = [](const wchar_t* device) {
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int tries = 0; tries < 50 && h == INVALID_HANDLE_VALUE; ++tries) {
      if (tries > 0) Sleep(100);
      h = CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    }
    return h;
  };
  HANDLE in = open_console(L"CONIN$");
  HANDLE out = open_console(L"CONOUT$");
  if (bios == nullptr || dos == nullptr || in == INVALID_HANDLE_VALUE ||
      out == INVALID_HANDLE_VALUE) {
    // Nothing has run yet: the run may be tried again (wine_console does).
    fprintf(stderr, "WINDRIVE: no %s\n",
            bios == nullptr || dos == nullptr ? "events" : "console handles");
    return kNoConsole;
  }
  FlushConsoleInputBuffer(in);
  DWORD in_mode = 0, out_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleMode(in, &in_mode);
  GetConsoleMode(out, &out_mode);
  GetConsoleCursorInfo(out, &cursor);
  const UINT input_cp = GetConsoleCP(), output_cp = GetConsoleOutputCP();
  constexpr WORD kAttribute = 0x1E;
  SetConsoleTextAttribute(out, kAttribute);

  Bytes piped;
  HANDLE pipe_read = nullptr, pipe_write = nullptr;
  if (stdin_file != nullptr) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!ReadAll(stdin_file, piped) || !CreatePipe(&pipe_read, &pipe_write, &inherit, 0) ||
        !SetHandleInformation(pipe_write, HANDLE_FLAG_INHERIT, 0)) {
      fprintf(stderr, "WINDRIVE: cannot pipe the standard input\n");
      return 1;
    }
  }

  std::wstring line = Quoted(argv[3]);
  for (int i = 4; i < argc; ++i) line += L" " + Quoted(argv[i]);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  if (pipe_read != nullptr) {
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = pipe_read;
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(argv[3], line.data(), nullptr, nullptr, pipe_read != nullptr, 0, nullptr,
                      nullptr, &si, &pi)) {
    fprintf(stderr, "WINDRIVE: cannot start the program (error %lu)\n", GetLastError());
    return 1;
  }
  std::thread feeder;
  if (pipe_read != nullptr) {
    CloseHandle(pipe_read);
    feeder = std::thread([&] {
      DWORD written = 0;
      for (size_t at = 0; at < piped.size(); at += written) {
        if (!WriteFile(pipe_write, piped.data() + at, static_cast<DWORD>(piped.size() - at),
                       &written, nullptr)) {
          break;
        }
      }
      CloseHandle(pipe_write);
    });
  }
  Bytes screens;
  size_t next = 0;
  bool used_up_esc = true;
  int result = 0;
  auto type_next = [&] {
    if (next == resize_at) {
      resize_at = SIZE_MAX;
      if (!Resize(out, resize_rows, resize_cols)) {
        fprintf(stderr, "WINDRIVE: cannot resize the console (error %lu)\n", GetLastError());
        result = 1;
      }
    } else if (next == keys.size() && control) {
      control = false;
      if (!SendControlEvent(pi.hProcess, control_event)) {
        fprintf(stderr, "WINDRIVE: cannot send the control event (error %lu)\n", GetLastError());
        result = 1;
      }
    } else if (next < keys.size()) {
      Type(in, keys[next++]);
    } else {
      Type(in, used_up_esc ? pc::KeyAt(pc::scan::kEsc, 0) : pc::KeyAt(pc::scan::kEnter, 0));
      used_up_esc = !used_up_esc;
    }
  };
  for (;;) {
    HANDLE waits[3] = {bios, dos, pi.hProcess};
    const DWORD r = WaitForMultipleObjects(3, waits, FALSE, 30000);
    if (r == WAIT_OBJECT_0) {
      const uint8_t kind = next < keys.size() ? screens::kKeyWait : screens::kScriptUsedUp;
      const Window window = ReadWindow(out);
      Record(window, screens, kind);
      if (blink) Record(NextChange(out, window), screens, kind);
      type_next();
    } else if (r == WAIT_OBJECT_0 + 1) {
      type_next();
    } else if (r == WAIT_OBJECT_0 + 2) {
      DWORD code = 0;
      GetExitCodeProcess(pi.hProcess, &code);
      Record(ReadWindow(out), screens, screens::kEnd, static_cast<uint8_t>(code));
      break;
    } else {
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, 5000);
      result = 1;
      fprintf(stderr, "WINDRIVE: the program neither waited for a key nor ended in 30 s\n");
      break;
    }
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (feeder.joinable()) feeder.join();
  DWORD in_after = 0, out_after = 0;
  CONSOLE_CURSOR_INFO cursor_after{};
  GetConsoleMode(in, &in_after);
  GetConsoleMode(out, &out_after);
  GetConsoleCursorInfo(out, &cursor_after);
  CONSOLE_SCREEN_BUFFER_INFO info_after{};
  GetConsoleScreenBufferInfo(out, &info_after);
  if (in_after != in_mode || out_after != out_mode || cursor_after.dwSize != cursor.dwSize ||
      cursor_after.bVisible != cursor.bVisible || info_after.wAttributes != kAttribute ||
      GetConsoleCP() != input_cp || GetConsoleOutputCP() != output_cp) {
    fprintf(stderr,
            "WINDRIVE: the console was not restored: input mode %lx, was %lx; output mode %lx, "
            "was %lx; cursor %lu%s, was %lu%s; attribute %02X, was %02X; code pages %u and %u, "
            "were %u and %u\n",
            in_after, in_mode, out_after, out_mode, cursor_after.dwSize,
            cursor_after.bVisible ? "" : " hidden", cursor.dwSize, cursor.bVisible ? "" : " hidden",
            info_after.wAttributes, kAttribute, GetConsoleCP(), GetConsoleOutputCP(), input_cp,
            output_cp);
    result = 1;
  }
  if (!WriteAll(argv[2], screens)) {
    fprintf(stderr, "WINDRIVE: cannot write the screens\n");
    return 1;
  }
  return result;
}
