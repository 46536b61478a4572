// ZIRKOMAT.EXE for the Windows tests: the menu program the viewer starts
// through cmd.exe. It leaves its mark on the console (every cell of the
// window "Z" in yellow on red, the cursor at the top left), appends a line
// to MENU.TXT in the current folder and ends with 0, so that the test sees
// that it ran and that the viewer drew its whole screen again after it.
#include <windows.h>

#include <cstdio>
#include <vector>

int main() {
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(out, &info)) {
    SMALL_RECT w = info.srWindow;
    const SHORT rows = static_cast<SHORT>(w.Bottom - w.Top + 1);
    const SHORT cols = static_cast<SHORT>(w.Right - w.Left + 1);
    CHAR_INFO z{};
    z.Char.UnicodeChar = L'Z';
    z.Attributes = 0x4E;
    std::vector<CHAR_INFO> cells(static_cast<size_t>(rows) * cols, z);
    WriteConsoleOutputW(out, cells.data(), COORD{cols, rows}, COORD{0, 0}, &w);
    SetConsoleCursorPosition(out, COORD{w.Left, w.Top});
  }
  FILE* menu = std::fopen("MENU.TXT", "ab");
  if (menu == nullptr) return 1;
  std::fputs("ZIRKOMAT\r\n", menu);
  return std::fclose(menu) == 0 ? 0 : 1;
}
