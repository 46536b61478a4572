// ZIRKOMAT.EXE for the Windows tests: the menu program the viewer starts
// through cmd.exe. It leaves its mark on the console (every cell of the
// window "Z" in yellow on red, the cursor at the top left), appends a line
// to MENU.TXT in the current folder and ends with 0, so that the test sees
// that it ran and that the viewer drew its whole screen again after it.
// With ZIRKOMAT_BREAK=1 it then gives the programs it was started by (up
// to WINDRIVE.EXE, the test's driver) the console's Ctrl-Break event, as a
// Ctrl-Break typed while it runs reaches every program of the console: the
// viewer must leave it to the started program and go on.
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

// The event as the console delivers it: a thread of the process's own at
// the system's CtrlRoutine.
void SendBreak(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                   PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ,
                               FALSE, pid);
  if (process == nullptr) return;
  const HMODULE base = GetModuleHandleW(L"kernelbase.dll");
  const FARPROC routine = base != nullptr ? GetProcAddress(base, "CtrlRoutine") : nullptr;
  if (routine != nullptr) {
    HANDLE thread = CreateRemoteThread(
        process, nullptr, 0,
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
        reinterpret_cast<void*>(static_cast<uintptr_t>(CTRL_BREAK_EVENT)), 0, nullptr);
    if (thread != nullptr) {
      WaitForSingleObject(thread, 2000);
      CloseHandle(thread);
    }
  }
  CloseHandle(process);
}

// The processes this one was started by, nearest first, up to the driver.
std::vector<DWORD> Starters() {
  std::map<DWORD, PROCESSENTRY32W> all;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return {};
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    all[entry.th32ProcessID] = entry;
  CloseHandle(snapshot);
  std::vector<DWORD> starters;
  for (DWORD pid = GetCurrentProcessId(); all.count(pid) != 0 && starters.size() < 8;) {
    pid = all[pid].th32ParentProcessID;
    if (all.count(pid) == 0 || _wcsicmp(all[pid].szExeFile, L"WINDRIVE.EXE") == 0) break;
    starters.push_back(pid);
  }
  return starters;
}

}  // namespace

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
  if (std::fclose(menu) != 0) return 1;
  if (const char* b = std::getenv("ZIRKOMAT_BREAK"); b != nullptr && std::string(b) == "1") {
    const std::vector<DWORD> starters = Starters();
    if (starters.empty()) return 1;
    // The farthest first: the viewer takes the event before cmd.exe can
    // end and hand the console back.
    for (auto it = starters.rbegin(); it != starters.rend(); ++it) SendBreak(*it);
  }
  return 0;
}
