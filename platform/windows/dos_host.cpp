/*
 * Carries out DOS file, printer and program calls with Windows ones. Create writes to a temporary
 * file in the current folder, Write appends to it, and Close moves it onto the wanted name, so an
 * existing file is replaced only by one that was written without error. The slots of files_ are
 * the DOS handles, and each remembers a failure until Close reports it. Exec accepts only
 * COMMAND.COM with /C, and runs the named command through cmd.exe. Windows errors become DOS codes
 * in DosError.
 */
#include "platform/windows/dos_host.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/pc/dos_names.h"
#include "platform/pc/runtime.h"

namespace win {
namespace {

// DosError packs two kinds of error into one number. Codes from kCriticalErrorBase up are device
// errors and have the base taken off again; the rest are plain DOS error codes.
pc::DosResult Failure(DWORD error) {
  const uint16_t code = DosError(error);
  if (code >= rt::kCriticalErrorBase) {
    return pc::DosResult::Device(static_cast<uint8_t>(code - rt::kCriticalErrorBase));
  }
  return pc::DosResult::Fail(code);
}

}  // namespace

uint16_t DosError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return pc::kDosFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return pc::kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return pc::kDosTooManyOpenFiles;
    case ERROR_INVALID_HANDLE:
      return pc::kDosInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return pc::kDosInsufficientMemory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return pc::kDosDiskFull;
    case ERROR_WRITE_PROTECT:
      return rt::kCriticalErrorBase + pc::kCritWriteProtected;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      // Read, write, seek and checksum faults are all reported as a drive that is not ready.
      return rt::kCriticalErrorBase + pc::kCritDriveNotReady;
    default:
      // Any Windows error not listed above ends up as access denied.
      return pc::kDosAccessDenied;
  }
}

WinDosHost::~WinDosHost() {
  // A file still open here was never closed by the program, so its temporary file is deleted and
  // the file under the wanted name stays as it was.
  for (OpenFile& f : files_) {
    if (f.handle != INVALID_HANDLE_VALUE) Discard(f);
  }
}

void WinDosHost::Discard(OpenFile& f) {
  // The handle goes first: the file was opened without sharing, so it could not be deleted while
  // open.
  CloseHandle(f.handle);
  DeleteFileW(f.temp_path.c_str());
  f = OpenFile{};
}

pc::DosResult WinDosHost::Create(std::string_view name, uint8_t attribute) {
  // These checks come before the search for a slot, so a refused name gives access denied even
  // when the table is full.
  if ((attribute & (pc::kAttrVolume | pc::kAttrDirectory)) != 0 || !pc::IsPlainFileName(name) ||
      !pc::IsDosFileName(name) || pc::IsDosDeviceName(name)) {
    return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
  // The index in the table is the DOS handle. The search starts at kFirstHandle, so lower numbers
  // are never given out.
  auto slot = std::find_if(files_.begin() + kFirstHandle, files_.end(),
                           [](const OpenFile& f) { return f.handle == INVALID_HANDLE_VALUE; });
  if (slot == files_.end()) return pc::DosResult::Fail(pc::kDosTooManyOpenFiles);
  const std::wstring path = Wide(std::string(name));
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    // An existing ordinary file passes and is left untouched until Close.
    if ((existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE |
                     FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      return pc::DosResult::Fail(pc::kDosAccessDenied);
    }
    // Compared by id rather than by the spelling of the name, and skipped while protected_ is
    // unset.
    if (protected_ && IdOfPath(path) == protected_)
      return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
  wchar_t temp[MAX_PATH + 16];
  // With 0 as its number, GetTempFileNameW creates the file as well, which is why it is opened
  // with TRUNCATE_EXISTING below and deleted if that fails. The current folder is used so that
  // Close can rename it without crossing to another volume.
  if (GetTempFileNameW(L".", L"ZK", 0, temp) == 0) return Failure(GetLastError());
  HANDLE h = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read before DeleteFileW, which may overwrite it.
    const DWORD e = GetLastError();
    DeleteFileW(temp);
    return Failure(e);
  }
  slot->handle = h;
  slot->temp_path = temp;
  slot->path = path;
  // Only noted here; Close sets the attribute once the file has its final name.
  slot->read_only = (attribute & pc::kAttrReadOnly) != 0;
  slot->failure = 0;
  return pc::DosResult::Ok(static_cast<uint16_t>(slot - files_.begin()));
}

pc::DosResult WinDosHost::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  if (handle < kFirstHandle || handle >= kHandleLimit ||
      files_[handle].handle == INVALID_HANDLE_VALUE) {
    return pc::DosResult::Fail(pc::kDosInvalidHandle);
  }
  OpenFile& f = files_[handle];
  // A DOS count has 16 bits: of 70000 bytes, 65535 are written and the returned count tells the
  // caller so.
  bytes = bytes.first(std::min<size_t>(bytes.size(), 0xFFFF));
  // As in DOS, a write of no bytes sets the file's end at the current position.
  if (bytes.empty()) {
    if (!SetEndOfFile(f.handle)) return Failure(GetLastError());
    return pc::DosResult::Ok(0);
  }
  DWORD written = 0;
  if (!WriteFile(f.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
    const DWORD e = GetLastError();
    // DOS reports a full disk as success with a short count, so that is returned here. The failure
    // is kept in the slot, and Close will then refuse to replace the target.
    if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) {
      f.failure = pc::kDosDiskFull;
      return pc::DosResult::Ok(static_cast<uint16_t>(written));
    }
    if (f.failure == 0) f.failure = DosError(e);
    return Failure(e);
  }
  if (written < bytes.size() && f.failure == 0) f.failure = pc::kDosDiskFull;
  return pc::DosResult::Ok(static_cast<uint16_t>(written));
}

pc::DosResult WinDosHost::Close(uint16_t handle) {
  if (handle < kFirstHandle || handle >= kHandleLimit ||
      files_[handle].handle == INVALID_HANDLE_VALUE) {
    return pc::DosResult::Fail(pc::kDosInvalidHandle);
  }
  OpenFile& f = files_[handle];
  // Holds the first failure, starting with one left by Write. The handle is closed whatever
  // happened before, and the move is made only if everything up to it succeeded.
  uint16_t failure = f.failure;
  if (failure == 0 && !FlushFileBuffers(f.handle)) failure = DosError(GetLastError());
  if (!CloseHandle(f.handle) && failure == 0) failure = DosError(GetLastError());
  f.handle = INVALID_HANDLE_VALUE;
  if (failure == 0 && !MoveFileExW(f.temp_path.c_str(), f.path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = DosError(GetLastError());
  }
  if (failure != 0) {
    DeleteFileW(f.temp_path.c_str());
    f = OpenFile{};
    // The code is already a DOS one, so it is split here; Failure would take it for a Windows
    // error.
    if (failure >= rt::kCriticalErrorBase) {
      return pc::DosResult::Device(static_cast<uint8_t>(failure - rt::kCriticalErrorBase));
    }
    return pc::DosResult::Fail(failure);
  }
  if (f.read_only) SetFileAttributesW(f.path.c_str(), FILE_ATTRIBUTE_READONLY);
  f = OpenFile{};
  return pc::DosResult::Ok();
}

pc::DosResult WinDosHost::PrinterWrite(std::span<const uint8_t> bytes) {
  return printer_.Write(bytes);
}

namespace {

// The words of a DOS command tail (length byte, characters, CR).
std::vector<std::string> TailWords(std::span<const uint8_t> tail) {
  std::vector<std::string> words;
  if (tail.empty()) return words;
  // The length byte is not relied on beyond the data: a length of 20 in a tail of 10 bytes is cut
  // to 9. The tail 5, " /C M" gives the words "/C" and "M".
  const size_t n = std::min<size_t>(tail[0], tail.size() - 1);
  std::string word;
  for (size_t i = 1; i <= n; ++i) {
    const char c = static_cast<char>(tail[i]);
    if (c == '\r') break;
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsFile(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Absolute(const std::wstring& folder) {
  // "C:\" and "\\server" style folders pass. "C:tools", "." and an empty entry depend on the
  // current folder and are left out of the search.
  return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
         folder.starts_with(L"\\\\");
}

// NAME beside this program, then in the absolute folders of PATH.
std::optional<std::wstring> FindCommand(const std::wstring& name) {
  std::vector<std::wstring> folders{SelfFolder()};
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n > 0) {
    std::wstring path(n, L'\0');
    // The first call counts the terminating zero and the second does not, so this resize drops it:
    // a PATH of 10 characters gives 11, then 10.
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), n));
    size_t at = 0;
    while (at <= path.size()) {
      const size_t semi = std::min(path.find(L';', at), path.size());
      std::wstring folder = path.substr(at, semi - at);
      if (Absolute(folder)) folders.push_back(folder);
      at = semi + 1;
    }
  }
  const bool has_extension = name.find(L'.') != std::wstring::npos;
  for (std::wstring folder : folders) {
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    if (has_extension) {
      if (IsFile(folder + name)) return folder + name;
      continue;
    }
    // The folder comes before the extension: a .CMD in an earlier folder wins over a .COM in a
    // later one.
    for (const wchar_t* ext : {L".COM", L".EXE", L".BAT", L".CMD"}) {
      if (IsFile(folder + name + ext)) return folder + name + ext;
    }
  }
  return std::nullopt;
}

}  // namespace

pc::DosResult WinDosHost::Exec(std::string_view path, std::span<const uint8_t> tail) {
  if (!pc::DosNameEqual(path, "C:\\COMMAND.COM")) return pc::DosResult::Fail(pc::kDosFileNotFound);
  const std::vector<std::string> words = TailWords(tail);
  if (words.empty() || !pc::DosNameEqual(words[0], "/C"))
    return pc::DosResult::Fail(pc::kDosFileNotFound);
  // "/C" with no command starts nothing and counts as success.
  if (words.size() < 2) return pc::DosResult::Ok(0);
  for (const std::string& w : words) {
    // The words go into cmd.exe's line unescaped, so a word with one of these characters, which
    // have a meaning of their own there, is refused.
    if (w.find_first_of("\"&|<>^%") != std::string::npos) {
      return pc::DosResult::Fail(pc::kDosFileNotFound);
    }
  }
  const std::optional<std::wstring> found = FindCommand(Wide(words[1]));
  if (!found) return pc::DosResult::Fail(pc::kDosFileNotFound);
  wchar_t system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return pc::DosResult::Fail(pc::kDosFileNotFound);
  const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
  // cmd.exe takes off the outermost pair of quotes and keeps the pair around the path. For
  // C:\T\M.EXE with the word A.TXT the line is cmd.exe /C ""C:\T\M.EXE" A.TXT".
  std::wstring line = L"cmd.exe /C \"\"" + *found + L"\"";
  for (size_t i = 2; i < words.size(); ++i) line += L" " + Wide(words[i]);
  line += L"\"";
  // A started program may print too: the job so far goes first.
  printer_.EndJob();
  // Output still buffered here would otherwise appear after the started program's.
  std::fflush(nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer.
  if (!CreateProcessW(cmd.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                      &pi)) {
    const DWORD e = GetLastError();
    return pc::DosResult::Fail(e == ERROR_NOT_ENOUGH_MEMORY ? pc::kDosInsufficientMemory
                                                            : pc::kDosAccessDenied);
  }
  // Ctrl-C and Ctrl-Break belong to the started program while it runs:
  // the console's handler (console.cpp) leaves them to it while the
  // console is given back.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // A DOS result has 16 bits: 0xC000013A comes back as 0x013A.
  return pc::DosResult::Ok(static_cast<uint16_t>(code & 0xFFFF));
}

}  // namespace win
