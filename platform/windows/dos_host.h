// The DOS services of a program on Windows: files in the current folder,
// the standard printer, and program start.
//
// Files (INT 21h 3Ch, 40h, 3Eh): a plain 8.3 name in the current folder,
// no path, no device name; an existing entry that is a folder or
// read-only, or the file the viewer shows, is refused with 5. The bytes go
// into a new temporary file beside it, which replaces the old one only at
// the close when every write took all its bytes (MoveFileExW, written
// through); on any failure the temporary file is removed and the old file
// stays. Handles are 5 to 19 as with FILES=20.
//
// Printer: the default Windows printer (printer.h); a job ends when the
// program next waits for a key, starts a program or ends, so one print
// command is one job.
//
// Program start: "C:\COMMAND.COM" with the tail "/C NAME" runs NAME (an
// .EXE, .COM, .BAT or .CMD) found beside this program or in an absolute
// folder of PATH, never in the current folder, through the system's
// cmd.exe /C, and waits for it; Ctrl-C and Ctrl-Break are the started
// program's while it runs.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "platform/pc/dos_host.h"
#include "platform/windows/files.h"
#include "platform/windows/printer.h"

namespace win {

class WinDosHost final : public pc::DosHost {
 public:
  static constexpr uint16_t kFirstHandle = 5;
  static constexpr uint16_t kHandleLimit = 20;

  WinDosHost() = default;
  ~WinDosHost() override;
  WinDosHost(const WinDosHost&) = delete;
  WinDosHost& operator=(const WinDosHost&) = delete;

  pc::DosResult Create(std::string_view name, uint8_t attribute) override;
  pc::DosResult Write(uint16_t handle, std::span<const uint8_t> bytes) override;
  pc::DosResult Close(uint16_t handle) override;
  pc::DosResult PrinterWrite(std::span<const uint8_t> bytes) override;
  pc::DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override;
  void Idle() override { printer_.EndJob(); }

  // Write-out never replaces this file under any name.
  void ProtectFile(const FileId& id) { protected_ = id; }

 private:
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring temp_path;
    std::wstring path;
    bool read_only = false;
    uint16_t failure = 0;
  };
  void Discard(OpenFile& f);

  std::array<OpenFile, kHandleLimit> files_;
  std::optional<FileId> protected_;
  Printer printer_;
};

// The DOS error code for a Windows error code.
uint16_t DosError(DWORD error);

}  // namespace win
