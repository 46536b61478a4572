#include "tools/mkdoc/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/mkdoc/error.h"

namespace mkdoc {
namespace {

// No document (1 MB at most) or program comes near this; it keeps a read
// of an endless file such as /dev/zero from running until memory is gone.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

std::string Reason(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + path + ": " + std::strerror(err);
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

void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode) {
  std::string temp = path + ".mkdoc-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw Error(Reason("write", path, errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw Error(Reason("write", path, err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Error(Reason("write", path, err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw Error(Reason("write", path, err));
  }
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace mkdoc
