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
//
// A replacement is written to a temporary file in the target's folder:
// an unnamed one (O_TMPFILE) where the file system makes them, given its
// name only when whole; elsewhere a named one, which a fatal signal
// (hang-up, interrupt, termination and the like) removes before the
// process ends. The file is synced, renamed over the target (or linked as
// the new target), and the folder synced. A replaced file keeps its
// permission bits (not setuid, setgid or sticky) and, where the process
// may set them, its owner and group; a new file gets `new_mode`.
class OutputFile {
 public:
  // `new_mode`: the permission bits of a new file (exactly these; use
  // DefaultFileMode() or DefaultProgramMode() for the user's usual ones).
  OutputFile(const std::string& path, mode_t new_mode);
  // An output not finished leaves the target as it was, and no temporary
  // file.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // True when the target is a terminal (written in place).
  bool IsTerminal() const;

  // Adds bytes to the output. Throws Error naming the path given.
  void Append(std::span<const uint8_t> bytes);
  // Ends the output: closes it in place, or puts the replacement where the
  // target was. Call once. Throws Error naming the path given; the target
  // is then as it was.
  void Finish();
  // Append, then Finish.
  void Write(std::span<const uint8_t> bytes);

 private:
  void OpenTemporary();
  void Discard();

  std::string path_;       // as the user gave it, for messages
  std::string target_;     // the file replaced: path_ with its links followed
  mode_t mode_;            // of the new file
  bool replaces_ = false;  // the target exists: a regular file
  uint32_t uid_ = 0;       // its owner and group, kept where the process may
  uint32_t gid_ = 0;
  bool in_place_ = false;
  bool finished_ = false;
  int fd_ = -1;       // the target opened in place, or the temporary file
  std::string temp_;  // the temporary file's name while it has one
};

// OutputFile(path, mode).Write(bytes).
void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode);

// The file `name` in the folder of the running mkdoc, where the viewer is
// installed beside it. On Windows a name without an extension is the
// program NAME.exe. Throws Error when the folder cannot be found.
std::string BesideSelf(const std::string& name);

// 0666 less the process's umask: a new document's or text's mode.
mode_t DefaultFileMode();

// 0777 less the process's umask: a new program's mode.
mode_t DefaultProgramMode();

}  // namespace mkdoc
