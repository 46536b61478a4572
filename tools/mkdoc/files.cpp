#include "tools/mkdoc/files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/mkdoc/error.h"

namespace mkdoc {
namespace {

// No document (1 MB at most) or program comes near this; it keeps a read
// of an endless file such as /dev/zero from running until memory is gone.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// Links followed before a chain counts as a loop, as the kernel's own limit.
constexpr int kMaxLinks = 40;

std::string Reason(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
}

// Writes all of `bytes` to fd; gives 0 or the errno of the failure.
int WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// True when `path` lies in /proc: its links (/proc/self/fd/1, where
// /dev/stdout leads) name open files, not paths a rename could replace.
bool InKernelFileSystem(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  struct statfs fs {};
  return ::statfs(dir.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

}  // namespace

std::vector<uint8_t> ReadFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(Reason("read", path, errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Error(Reason("read", path, EISDIR));
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      throw Error(Reason("read", path, err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxFileBytes) {
      ::close(fd);
      throw Error(path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
                  " MB; no document or program is that large");
    }
  }
  ::close(fd);
  return bytes;
}

LinkEnd FollowLinks(const std::string& path) {
  std::string p = path;
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {p, false};
    if (InKernelFileSystem(p)) return {p, true};
    if (links == kMaxLinks) throw Error(Reason("write", path, ELOOP));
    std::string text(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 256, '\0');
    const ssize_t n = ::readlink(p.c_str(), text.data(), text.size());
    if (n < 0) throw Error(Reason("write", path, errno));
    text.resize(static_cast<size_t>(n));
    if (text.empty()) throw Error(Reason("write", path, ENOENT));
    if (text[0] == '/') {
      p = text;
    } else {
      const size_t slash = p.rfind('/');
      p = slash == std::string::npos ? text : p.substr(0, slash + 1) + text;
    }
  }
}

OutputFile::OutputFile(const std::string& path, mode_t mode) : path_(path), mode_(mode) {
  const LinkEnd end = FollowLinks(path);
  target_ = end.path;
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) {
    if (errno == ENOENT && !end.open_file) return;  // a new file
    throw Error(Reason("write", path_, errno));
  }
  if (S_ISREG(st.st_mode) && !end.open_file) return;  // replaced
  if (S_ISDIR(st.st_mode)) throw Error(Reason("write", path_, EISDIR));
  if (S_ISSOCK(st.st_mode)) throw Error("cannot write " + path_ + ": it is a socket");
  // In place; an open file reached through /proc is written from its start
  // as a shell's ">" would.
  fd_ = ::open(target_.c_str(),
               O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_TRUNC : 0));
  if (fd_ < 0) throw Error(Reason("write", path_, errno));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::IsTerminal() const { return fd_ >= 0 && ::isatty(fd_) == 1; }

void OutputFile::Write(std::span<const uint8_t> bytes) {
  if (fd_ >= 0) {
    const int err = WriteAll(fd_, bytes);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (err != 0) throw Error(Reason("write", path_, err));
    if (closed != 0 && errno != EINTR) throw Error(Reason("write", path_, errno));
    return;
  }
  std::string temp = target_ + ".mkdoc-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw Error(Reason("write", path_, errno));
  int err = WriteAll(fd, bytes);
  if (err == 0 && ::fchmod(fd, mode_) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    throw Error(Reason("write", path_, err));
  }
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
  OutputFile(path, mode).Write(bytes);
}

std::string BesideSelf(const std::string& name) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    throw Error(
        "cannot find the folder of mkdoc through /proc/self/exe; name the viewer with --viewer");
  std::string self(buf, static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + name;
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace mkdoc
