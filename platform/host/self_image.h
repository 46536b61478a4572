// The running program's own executable, mapped read-only: a self-displaying
// program carries its document after the viewer's code, and reads it from
// here without copying it.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace host {

// Thrown when a file cannot be mapped; the message names the file and why.
struct MapError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A whole file mapped read-only; the bytes stay valid while it lives. An
// empty file maps to no bytes.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path);  // throws MapError
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const uint8_t> Bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The executable of this process (/proc/self/exe), mapped once and kept for
// the life of the program. Throws MapError.
std::span<const uint8_t> MapSelfImage();

// Lets go of the memory pages that lie wholly inside bytes of a read-only
// mapping: they leave the process's resident set and come back from the
// page cache when they are read again.
void ReleaseMappedPages(std::span<const uint8_t> bytes);

}  // namespace host
