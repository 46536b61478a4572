#include "platform/host/host_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/dos_errors.h"

namespace host {

int CreateHostFile(const std::string& path, uint16_t& error) {
  error = 0;
  // A new file is made with O_EXCL so that nothing of another kind is ever
  // opened by accident; an existing one is opened without O_CREAT, checked
  // and only then truncated. The loop covers an entry removed in between.
  for (int tries = 0; tries < 4; ++tries) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = DosErrorFromErrno(errno);
      return -1;
    }
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      error = DosErrorFromErrno(errno);
      return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) {
      ::close(fd);
      error = pc::kDosAccessDenied;
      return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0 || ::ftruncate(fd, 0) != 0) {
      error = DosErrorFromErrno(errno);
      ::close(fd);
      return -1;
    }
    return fd;
  }
  error = pc::kDosAccessDenied;
  return -1;
}

size_t WriteHostFile(int fd, const void* data, size_t count, uint16_t& error) {
  error = 0;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    const int err = n < 0 ? errno : 0;
    if (err == EINTR) continue;
    if (err == EFBIG) TakeBackFileSizeSignal();
    if (n < 0 && err != ENOSPC && err != EDQUOT) error = DosErrorFromErrno(err);
    break;
  }
  return done;
}

void HoldFileSizeSignal(sigset_t& old_mask) {
  sigset_t xfsz;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  ::pthread_sigmask(SIG_BLOCK, &xfsz, &old_mask);
}

void TakeBackFileSizeSignal() {
  sigset_t xfsz, pending;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  // Pending only where it is held back: the write's own signal.
  if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
    struct timespec zero {};
    ::sigtimedwait(&xfsz, nullptr, &zero);
  }
}

size_t ReadHostFile(int fd, void* data, size_t count, uint16_t& error) {
  error = 0;
  auto* p = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = DosErrorFromErrno(errno);
    break;
  }
  return done;
}

uint16_t CloseHostFile(int fd) {
  // On Linux the descriptor is released even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno);
  return 0;
}

}  // namespace host
