/*
 * Opens and reads files through Win32 handles, converts names between UTF-8 and UTF-16, and puts
 * messages on standard error. Reading goes two ways: ReadOnlyFile and FileWindow read at given
 * offsets, while ReadWholeFile reads forward from a handle until the input ends, which also suits
 * a pipe. A failure to open or read is thrown as ReadError with the text ErrorText finds for it. A
 * FileWindow keeps only a reference to its ReadOnlyFile, so the file must outlive it; the one from
 * SelfImage lasts until the program ends.
 */
#include "platform/windows/files.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace win {

// The first call only measures and the second converts into a string of that size. The length is
// passed explicitly, so no terminating zero is counted; empty input returns early because the
// system call rejects a length of 0.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(std::max(n, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the text itself and stores its address through this argument, hence the
  // cast; LocalFree must give it back once it is copied.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' ')) {
    message.pop_back();
  }
  if (message.empty()) return "error " + std::to_string(error);
  return Utf8(message);
}

std::optional<FileId> IdOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  // The two 32-bit halves make one index: high 1 and low 2 give 0x100000002.
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::optional<FileId> IdOfPath(const std::wstring& path) {
  // Access 0 asks for neither reading nor writing, enough to query the identity; the backup flag
  // lets the name of a folder open as well.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileId> id = IdOfHandle(h);
  CloseHandle(h);
  return id;
}

ReadOnlyFile::ReadOnlyFile(const std::wstring& path) : path_(path) {
  handle_ = CreateFileW(path.c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    throw ReadError("cannot open " + Utf8(path) + ": " + ErrorText(GetLastError()));
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) {
    // The code is saved before CloseHandle can change it. The handle is closed here because the
    // destructor does not run when the constructor throws.
    const DWORD e = GetLastError();
    CloseHandle(handle_);
    throw ReadError("cannot read " + Utf8(path) + ": " + ErrorText(e));
  }
  size_ = static_cast<uint64_t>(size.QuadPart);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

void ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    // Each read carries its own offset, split into two 32-bit halves, so the result does not
    // depend on where an earlier read stopped.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    // One call asks for at most 1 GiB, since the count is a DWORD; the loop fetches the rest and
    // also goes on after a short read.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_, bytes.data() + done, want, &got, &at)) {
      const DWORD e = GetLastError();
      // An end-of-file error falls through with got still 0, so it is reported by the check below
      // like a read that returns nothing.
      if (e != ERROR_HANDLE_EOF)
        throw ReadError("cannot read " + Utf8(path_) + ": " + ErrorText(e));
    }
    if (got == 0) throw ReadError("cannot read " + Utf8(path_) + ": the file ends early");
    done += got;
  }
}

FileWindow::FileWindow(const ReadOnlyFile& file, uint64_t offset, uint64_t length)
    : file_(file),
      offset_(offset),
      length_(static_cast<uint32_t>(length)),
      buffer_(std::make_unique<uint8_t[]>(kWindow)) {
  // The order matters: once offset is known to be within the file, the subtraction cannot wrap,
  // and offset + length is never formed. With a size of 100, offset 90 and length 20, 20 > 10
  // throws. The last test rejects lengths that length_ would have cut to 32 bits.
  if (offset > file.Size() || length > file.Size() - offset || length > UINT32_MAX) {
    throw ReadError("cannot read " + Utf8(file.Path()) + ": the document lies beyond the file");
  }
}

// The stretch returned points into buffer_, so the next Fetch overwrites it. Near the end it is
// shorter than a window: with begin at 65000 of 70000 bytes, 5000 are read.
pc::Stretch FileWindow::Fetch(uint32_t at) {
  const uint32_t begin = pc::WindowStart(at, length_, kWindow, kLookBehind);
  const size_t length = std::min<size_t>(kWindow, length_ - begin);
  file_.ReadAt(offset_ + begin, std::span<uint8_t>(buffer_.get(), length));
  return {begin, std::span<const uint8_t>(buffer_.get(), length)};
}

std::wstring SelfPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw ReadError("cannot find the program's own file: " + ErrorText(GetLastError()));
    // A result equal to the buffer's size means the path was cut off, so the buffer doubles (260,
    // 520, 1040) until the path fits with room to spare.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const ReadOnlyFile& SelfImage() {
  // The file is opened at the first call. If that throws, the static stays unset and the next call
  // tries again.
  static const ReadOnlyFile image(SelfPath());
  return image;
}

std::wstring SelfFolder() {
  std::wstring path = SelfPath();
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

WholeFile ReadWholeFile(const std::string& path, uint32_t max_lines) {
  // Far more than any text the viewer can show; it keeps an endless input
  // from running until memory is gone.
  constexpr size_t kLimit = 256u << 20;
  const bool from_stdin = path == "-" || path.empty();
  const std::string name = from_stdin ? "standard input" : path;
  WholeFile out;
  // Declared outside the branch so that the handle copied into h stays open until the function
  // returns.
  std::optional<ReadOnlyFile> file;
  HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  if (!from_stdin) {
    file.emplace(Wide(path));
    h = file->Handle();
    out.id = IdOfHandle(h);
  }
  uint8_t block[65536];
  uint32_t lines = 0;
  size_t end_of_last = 0;  // after the LF of line max_lines, once it is read
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, block, sizeof block, &n, nullptr)) {
      const DWORD e = GetLastError();
      // A pipe whose writer has gone is the input's end.
      if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF) break;
      throw ReadError("cannot read " + name + ": " + ErrorText(e));
    }
    if (n == 0) break;
    const size_t at = out.bytes.size();
    out.bytes.insert(out.bytes.end(), block, block + n);
    // Only the bytes just added are scanned; lines carries the count over from earlier blocks.
    for (size_t i = at; lines < max_lines && i < out.bytes.size(); ++i) {
      if (out.bytes[i] == '\n' && ++lines == max_lines) end_of_last = i + 1;
    }
    // Reaching the line limit is not enough to stop: a byte beyond it must have been read. With
    // max_lines 2, "a\nb\nc" is cut to its first 4 bytes and rest_unread is set, while "a\nb\n"
    // leads to one more read, which finds the end.
    if (lines == max_lines && out.bytes.size() > end_of_last) {
      out.bytes.resize(end_of_last);
      out.rest_unread = true;
      break;
    }
    if (out.bytes.size() > kLimit) throw ReadError("cannot read " + name + ": larger than 256 MB");
  }
  return out;
}

bool StdinIsPipeOrFile() {
  const DWORD type = GetFileType(GetStdHandle(STD_INPUT_HANDLE));
  return type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK;
}

bool StderrIsConsole() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteStderr(const std::string& utf8) {
  std::fflush(stderr);
  if (StderrIsConsole()) {
    std::wstring wide = Wide(utf8);
    DWORD written = 0;
    // The text goes out in pieces of at most 16384 UTF-16 units, moving on by what was really
    // written; a write of 0 units returns, as the loop would otherwise never end.
    for (size_t at = 0; at < wide.size(); at += written) {
      const DWORD want = static_cast<DWORD>(std::min<size_t>(wide.size() - at, 16384));
      if (!WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), wide.data() + at, want, &written,
                         nullptr) ||
          written == 0) {
        return;
      }
    }
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace win
