// Whole-file reads and writes for the tool.
//
// Where a write goes is decided by what the target is:
// - a file that does not exist yet, or a regular file: the bytes go to a
//   temporary file beside it that is renamed over it once every byte is
//   written and closed, so a failed run never leaves a half-written
//   document or program and never costs the old file, and the output may
//   be the very file that was read;
// - a symbolic link: followed (through any chain of links, also to a
//   target that does not exist yet), and its final target written as
//   above; the link itself stays;
// - anything else that exists (a device such as /dev/null or a terminal, a
//   FIFO), and an open file named through /proc (/dev/stdout,
//   /dev/fd/N): opened and written in place, never replaced or removed;
// - a directory or a socket: refused.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkdoc {

// Throws Error naming the file and the system's reason.
std::vector<uint8_t> ReadFile(const std::string& path);

// The end of a chain of symbolic links starting at `path` (path itself when
// it is no link). Relative link texts count from the link's own folder. A
// link in /proc (such as /proc/self/fd/1, where /dev/stdout leads) names an
// open file, not a path: the walk stops there with open_file set.
// Throws Error for a loop or a chain of more than 40 links.
struct LinkEnd {
  std::string path;
  bool open_file = false;
};
LinkEnd FollowLinks(const std::string& path);

// One output file, opened where it is written in place (a FIFO's open waits
// for its reader), or prepared for a replacement. Throws Error.
class OutputFile {
 public:
  // `mode`: the permission bits of a new or replaced file (exactly these;
  // use DefaultFileMode() for the user's usual ones).
  OutputFile(const std::string& path, mode_t mode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // True when the target is a terminal (written in place).
  bool IsTerminal() const;

  // Writes all the bytes: in place, or through the temporary file and the
  // rename. Call once. Throws Error naming the path given.
  void Write(std::span<const uint8_t> bytes);

 private:
  std::string path_;    // as the user gave it, for messages
  std::string target_;  // the file replaced: path_ with its links followed
  mode_t mode_;
  int fd_ = -1;  // the target opened in place, or -1
};

// OutputFile(path, mode).Write(bytes).
void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode);

// The file `name` in the folder of the running mkdoc, where the viewer is
// installed beside it. On Windows a name without an extension is the
// program NAME.exe. Throws Error when the folder cannot be found.
std::string BesideSelf(const std::string& name);

// 0666 less the process's umask.
mode_t DefaultFileMode();

}  // namespace mkdoc
