// The document tool's files on Windows (tools/mkdoc/files.h): whole-file
// reads, and writes that replace a file through a temporary file beside it
// (MoveFileExW, written through) so that a failed run never costs the old
// file. Windows has no symbolic links of the POSIX kind here: a name is
// its own end. A device (NUL, CON) or a pipe is written in place; a folder
// and a read-only file are refused. Permission bits have no counterpart and are not applied.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/mkdoc/error.h"
#include "tools/mkdoc/files.h"

namespace mkdoc {
namespace {

// This is 268,435,456 bytes. ReadFile compares after each block it appends, so a file of exactly
// this size passes and one byte more is refused.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// The first call only counts the UTF-16 units, the second fills the string. The length is passed
// explicitly, so no terminator is counted: the two bytes of "ä" give n = 1.
std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so an empty string is answered
  // beforehand.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// The error code comes in as a value because the calls made here may change what GetLastError
// returns.
std::string Reason(const std::string& what, const std::string& path, DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer through the fifth argument,
  // hence the cast, and LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1
  // alone, as no arguments are supplied for them.
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = text != nullptr ? Utf8(text) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // System messages usually end with a full stop and CR LF, which would break the one-line
  // message.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return "cannot " + what + " " + path + ": " + message;
}

// Writes in steps of at most 1 MiB and moves on by the count actually taken, so a short write is
// continued: 2.5 MiB needs at least three calls. Empty input succeeds without a call.
bool WriteAll(HANDLE h, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD n = 0;
    // The leading :: picks the Windows function over mkdoc::WriteFile. Zero bytes written counts
    // as failure, as the loop would otherwise never end.
    if (!::WriteFile(h, bytes.data() + done, want, &n, nullptr) || n == 0) return false;
    done += n;
  }
  return true;
}

}  // namespace

// Reads until the end instead of asking for a size first, so a pipe works as well as a file on
// disk.
std::vector<uint8_t> ReadFile(const std::string& path) {
  HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Error(Reason("read", path, GetLastError()));
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      const DWORD e = GetLastError();
      // A pipe whose writer has closed its end reports a broken pipe; that is the normal end of
      // input, and what was read so far is kept.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
      CloseHandle(h);
      throw Error(Reason("read", path, e));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxFileBytes) {
      CloseHandle(h);
      throw Error(path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                  " MB; no document or program is that large");
    }
  }
  CloseHandle(h);
  return bytes;
}

LinkEnd FollowLinks(const std::string& path) { return {path, false}; }

// Settles how the output is written before there are any bytes. A device or pipe leaves here open
// in fd_ with in_place_ set; for a disk file nothing stays open, and the temporary file is made at
// the first Append or at Finish.
OutputFile::OutputFile(const std::string& path, mode_t mode)
    : path_(path), target_(path), mode_(mode) {
  const std::wstring target = Wide(target_);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    throw Error("cannot write " + path_ + ": it is a folder");
  }
  // Windows replaces no read-only file (MoveFileExW refuses it).
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw Error(Reason("write", path_, ERROR_ACCESS_DENIED));
  }
  // A device or a pipe is written in place; a file (or none yet) replaced.
  HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // A missing file is simply created later. One that exists but cannot be opened now is left for
    // the replacement in Finish to settle. Other errors, such as a missing folder, end the run
    // here.
    if (e == ERROR_FILE_NOT_FOUND || attributes != INVALID_FILE_ATTRIBUTES) return;
    throw Error(Reason("write", path_, e));
  }
  if (GetFileType(h) == FILE_TYPE_DISK) {
    // This handle does not share deletion, so MoveFileExW could not replace the target while it
    // stayed open.
    CloseHandle(h);
    return;
  }
  // From here the descriptor owns the handle and _close releases both; only when this call fails
  // must the handle be closed directly.
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(h);
    throw Error("cannot write " + path_);
  }
  in_place_ = true;
}

OutputFile::~OutputFile() {
  if (!finished_) Discard();
}

// The file is closed before it is deleted, since it was opened without sharing. Resetting both
// fields makes a second call harmless, as when Append fails and the destructor follows.
void OutputFile::Discard() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temp_.empty()) DeleteFileW(Wide(temp_).c_str());
  temp_.clear();
}

bool OutputFile::IsTerminal() const { return in_place_ && _isatty(fd_) != 0; }

void OutputFile::OpenTemporary() {
  // The name extends the target's own, as in "a.doc.mkdoc-4120-98123", so the file lies in the
  // same folder and the final move is a rename within it.
  const std::wstring temp = Wide(target_) + L".mkdoc-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(GetTickCount64());
  // CREATE_NEW fails if the name is taken, so no existing file is overwritten.
  HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) throw Error(Reason("write", path_, GetLastError()));
  // Recorded only once the file exists, so Discard cannot delete a file this object did not
  // create.
  temp_ = Utf8(temp);
  fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd_ < 0) {
    CloseHandle(h);
    Discard();
    throw Error("cannot write " + path_);
  }
}

void OutputFile::Append(std::span<const uint8_t> bytes) {
  if (fd_ < 0 && !in_place_) OpenTemporary();
  if (!WriteAll(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), bytes)) {
    // The code is fetched before Discard, whose own system calls could replace it.
    const DWORD e = GetLastError();
    Discard();
    throw Error(Reason("write", path_, e));
  }
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  Append(bytes);
  Finish();
}

void OutputFile::Finish() {
  // Without an earlier Append this still makes a temporary file, so the result is an empty file,
  // not a missing one.
  if (fd_ < 0 && !in_place_) OpenTemporary();
  // The destructor no longer cleans up after this, so the failure path below calls Discard itself.
  finished_ = true;
  if (in_place_) {
    _close(fd_);
    fd_ = -1;
    return;
  }
  DWORD error = 0;
  // The data is flushed before the move, so the target's name does not pass to contents still
  // unwritten; if flushing fails, the move is skipped and the old file stays.
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)))) error = GetLastError();
  _close(fd_);
  fd_ = -1;
  if (error == 0 && !MoveFileExW(Wide(temp_).c_str(), Wide(target_).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != 0) {
    Discard();
    throw Error(Reason("write", path_, error));
  }
  temp_.clear();
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
  OutputFile(path, mode).Write(bytes);
}

mode_t DefaultFileMode() { return 0666; }

mode_t DefaultProgramMode() { return 0777; }

std::string BesideSelf(const std::string& name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means the path was cut off, so the size doubles from 260 to 520 and on until
    // the result is shorter than the buffer.
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) throw Error("cannot find the folder of mkdoc; name the viewer with --viewer");
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  const size_t slash = self.find_last_of(L"\\/");
  const std::string folder = slash == std::wstring::npos ? "." : Utf8(self.substr(0, slash));
  // A name without a dot gets the extension: "viewer" becomes "viewer.exe", while "viewer.com"
  // stays as it is.
  return folder + "\\" + (name.find('.') == std::string::npos ? name + ".exe" : name);
}

}  // namespace mkdoc
