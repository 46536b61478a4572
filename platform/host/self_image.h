// Documents read from files: the running program's own executable, which
// carries a self-displaying program's document after the viewer's code, or
// any other file. A file is read with pread through one window of fixed
// size, never mapped: a mapped file sits in the page cache in large
// folios, and one read fault would map megabytes of it into the process.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/pc/byte_source.h"

namespace host {

// Thrown when a file cannot be opened or read; the message names the file
// and why.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A regular file opened for reading at offsets.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);  // throws ReadError
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const std::string& Path() const { return path_; }
  uint64_t Size() const { return size_; }
  // Exactly bytes.size() bytes from offset on; throws ReadError when they
  // cannot be read or the file ends before them.
  void ReadAt(uint64_t offset, std::span<uint8_t> bytes) const;

 private:
  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// A stretch of a file (the document inside a program image, or a whole
// document file) as a byte source: each Fetch reads one window of
// kWindow bytes, starting kLookBehind bytes before the byte asked for.
class FileWindow final : public pc::ByteSource {
 public:
  static constexpr uint32_t kWindow = 64 * 1024;
  static constexpr uint32_t kLookBehind = 256;

  // Throws ReadError when the stretch does not lie inside the file or is
  // longer than 4 GB.
  FileWindow(const ReadOnlyFile& file, uint64_t offset, uint64_t length);

  uint32_t Size() const override { return length_; }
  pc::Stretch Fetch(uint32_t at) override;  // throws ReadError
  uint64_t Reads() const { return reads_; }

 private:
  const ReadOnlyFile& file_;
  uint64_t offset_;
  uint32_t length_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t reads_ = 0;
};

// The executable of this process (/proc/self/exe), opened once and kept
// for the life of the program. Throws ReadError.
const ReadOnlyFile& SelfImage();

}  // namespace host
