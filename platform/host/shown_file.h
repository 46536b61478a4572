// A file the viewer is given to show, read whole, and the identity that
// keeps write-out from ever replacing it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

// A file's device and inode: two names of one file have the same.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// Thrown when the file cannot be read; the message names it and why.
struct ShownFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ShownFile {
  std::vector<uint8_t> bytes;
  std::optional<FileId> id;  // for a file in the file system (not a pipe)
  bool rest_unread = false;  // reading stopped at the line limit, more was there
};

// The lines a shown text has at most: a document's line count is 16 bits.
inline constexpr uint32_t kMaxShownLines = 65535;

// Path ("-" or empty: standard input) up to the end of its line max_lines
// (LF-ended, or the last without one), at most 256 MB: when more follows,
// the rest is left unread (an endless pipe ends there). Throws
// ShownFileError.
ShownFile ReadShownFile(const std::string& path, uint32_t max_lines = kMaxShownLines);

// True when standard input is a pipe or a file, not a terminal or device.
bool StdinIsPipeOrFile();

// True when standard error is a terminal.
bool StderrIsTerminal();

// The file that a DOS name opens in the current directory (an entry of
// any letter case, links followed), when there is one.
std::optional<FileId> IdOfDosName(const std::string& name);

}  // namespace host
