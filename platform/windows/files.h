// Files on Windows as the programs read them: the running program's own
// file, which carries a self-displaying program's document behind the
// viewer's code, and any other file, read through one window of fixed size
// at offsets; the identity of a file, so that write-out never replaces the
// file shown; and the conversions between the programs' UTF-8 names and
// the system's UTF-16 ones.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/byte_source.h"

namespace win {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The system's message for an error code, without its line end.
std::string ErrorText(DWORD error);

// Thrown when a file cannot be opened or read; the message names the file
// and why.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file's volume and index: two names of one file have the same.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
std::optional<FileId> IdOfHandle(HANDLE file);
// The file a name opens, when there is one.
std::optional<FileId> IdOfPath(const std::wstring& path);

// A regular file opened for reading at offsets.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::wstring& path);  // throws ReadError
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const std::wstring& Path() const { return path_; }
  uint64_t Size() const { return size_; }
  HANDLE Handle() const { return handle_; }
  // Exactly bytes.size() bytes from offset on; throws ReadError.
  void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const;

 private:
  std::wstring path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  uint64_t size_ = 0;
};

// A stretch of a file as a byte source, read a window at a time.
class FileWindow final : public pc::ByteSource {
 public:
  static constexpr uint32_t kWindow = 64 * 1024;
  static constexpr uint32_t kLookBehind = 256;

  FileWindow(const ReadOnlyFile& file, uint64_t offset, uint64_t length);
  uint32_t Size() const override { return length_; }
  pc::Stretch Fetch(uint32_t at) override;

 private:
  const ReadOnlyFile& file_;
  uint64_t offset_;
  uint32_t length_;
  std::unique_ptr<uint8_t[]> buffer_;
};

// This program's own file (GetModuleFileNameW), opened once. Throws
// ReadError.
const ReadOnlyFile& SelfImage();

// The folder this program's file lies in, without a trailing separator.
std::wstring SelfFolder();

// The lines a shown text has at most: a document's line count is 16 bits.
inline constexpr uint32_t kMaxShownLines = 65535;

// A file the viewer is given to show ("-" or empty: standard input), up
// to the end of its line max_lines (LF-ended, or the last without one), at
// most 256 MB: when more follows, the rest is left unread (an endless pipe
// ends there). Throws ReadError.
struct WholeFile {
  std::vector<uint8_t> bytes;
  std::optional<FileId> id;  // for a file (not a pipe)
  bool rest_unread = false;  // reading stopped at the line limit, more was there
};
WholeFile ReadWholeFile(const std::string& path, uint32_t max_lines = kMaxShownLines);

// Whether standard input is a pipe or a file, not a console.
bool StdinIsPipeOrFile();

// Whether standard error is a console.
bool StderrIsConsole();

// A message on standard error, given in UTF-8: on a console as its
// characters (whatever the console's code page), else as the UTF-8 bytes.
void WriteStderr(const std::string& utf8);

}  // namespace win
