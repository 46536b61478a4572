/*
 * Reads a file or standard input into memory up to a line limit and a byte limit, and identifies
 * files by device and inode. ReadShownFile takes the identity from the descriptor it reads,
 * IdOfDosName from a name in the current directory; comparing the two tells whether that name
 * leads to the file being shown.
 */
#include "platform/host/shown_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/dos_paths.h"

namespace host {
namespace {

// Far more than any text the viewer can show (65,535 lines); it keeps an
// endless input such as /dev/zero from running until memory is gone.
constexpr size_t kMaxShownBytes = size_t{256} << 20;

FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

ShownFile ReadShownFile(const std::string& path, uint32_t max_lines) {
  const bool stdin_wanted = path.empty() || path == "-";
  const std::string name = stdin_wanted ? "standard input" : path;
  const int fd =
      stdin_wanted ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw ShownFileError("cannot read " + name + ": " + std::strerror(errno));
  ShownFile file;
  struct stat st {};
  auto fail = [&](const std::string& why) {
    // Standard input was not opened here, so it is left open on every way out. The message in why
    // is built before close runs, which therefore cannot change the errno it describes.
    if (!stdin_wanted) ::close(fd);
    throw ShownFileError("cannot read " + name + ": " + why);
  };
  if (::fstat(fd, &st) != 0) fail(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) fail(std::strerror(EISDIR));
  if (S_ISREG(st.st_mode)) file.id = IdOf(st);
  uint8_t buf[1 << 16];
  uint32_t lines = 0;
  size_t end_of_last = 0;  // after the LF of line max_lines, once it is read
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(std::strerror(errno));
    }
    if (n == 0) break;
    const size_t at = file.bytes.size();
    file.bytes.insert(file.bytes.end(), buf, buf + n);
    // Counting starts at the bytes just added, so no LF is counted twice across blocks.
    for (size_t i = at; lines < max_lines && i < file.bytes.size(); ++i) {
      if (file.bytes[i] == '\n' && ++lines == max_lines) end_of_last = i + 1;
    }
    // The text is cut only once a byte beyond the last allowed line has been read. With max_lines
    // 2, "a\nb\n" stays whole and unflagged, while "a\nb\nc" is cut to 4 bytes and flagged.
    if (lines == max_lines && file.bytes.size() > end_of_last) {
      file.bytes.resize(end_of_last);
      file.rest_unread = true;
      break;
    }
    // Checked after each block, so the buffer passes the limit by at most one block of 64 KB
    // before this fails; exactly 256 MB is still accepted.
    if (file.bytes.size() > kMaxShownBytes) fail("larger than 256 MB");
  }
  if (!stdin_wanted) ::close(fd);
  return file;
}

bool StdinIsPipeOrFile() {
  struct stat st {};
  return ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode));
}

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<FileId> IdOfDosName(const std::string& name) {
  const std::optional<std::string> entry = FindEntryNoCase(".", name);
  struct stat st {};
  // Without a matching entry the name is tried as given. stat follows links, so a link yields its
  // target's identity.
  if (::stat((entry ? *entry : name).c_str(), &st) != 0) return std::nullopt;
  return IdOf(st);
}

}  // namespace host
