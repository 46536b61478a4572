// slow_write_shim: an LD_PRELOAD library for the write-out tests. With
//   SLOW_WRITE_SHIM_DELAY_US=N  every write to a regular file first waits
//                               N microseconds, so that a test can send a
//                               signal while a write-out is under way;
//   SLOW_WRITE_SHIM_NO_TMPFILE=1  an open with O_TMPFILE fails with
//                               EOPNOTSUPP, as on a file system that makes
//                               no unnamed files;
//   SLOW_WRITE_SHIM_LOG=PATH    fsync and rename append a line to PATH:
//                               "fsync file", "fsync folder", "rename".
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

// The variable is read once, on the first call, and kept. Unset or non-numeric text gives 0, which
// turns the wait off.
long Delay() {
  static const long delay = [] {
    const char* s = std::getenv("SLOW_WRITE_SHIM_DELAY_US");
    return s ? std::atol(s) : 0L;
  }();
  return delay;
}

bool NoTmpfile(int flags) {
#ifdef O_TMPFILE
  static const bool refuse = std::getenv("SLOW_WRITE_SHIM_NO_TMPFILE") != nullptr;
  // O_TMPFILE shares a bit with O_DIRECTORY on Linux, so the whole mask is compared; a plain
  // non-zero test would also refuse opens of folders.
  return refuse && (flags & O_TMPFILE) == O_TMPFILE;
#else
  (void)flags;
  return false;
#endif
}

bool NeedsMode(int flags) {
#ifdef O_TMPFILE
  return (flags & O_TMPFILE) == O_TMPFILE;
#else
  (void)flags;
  return false;
#endif
}

// RTLD_NEXT searches the libraries after this one, so a wrapper reaches the real function and not
// itself.
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

using OpenFn = int (*)(const char*, int, ...);

int OpenVia(const char* name, const char* path, int flags, mode_t mode) {
  if (NoTmpfile(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static OpenFn next_open = Next<OpenFn>("open");
  static OpenFn next_open64 = Next<OpenFn>("open64");
  // The fifth character tells the names apart: '6' in "open64", the ending 0 in "open".
  OpenFn next = name[4] == '6' ? next_open64 : next_open;
  return next(path, flags, mode);
}

// Goes through the next open and write, not this library's own, so a log line is neither delayed
// nor refused. Failures here are dropped and the caller's operation still goes ahead.
void Log(const char* line) {
  static const char* path = std::getenv("SLOW_WRITE_SHIM_LOG");
  if (path == nullptr) return;
  using OpenFn = int (*)(const char*, int, ...);
  static OpenFn next_open = Next<OpenFn>("open");
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static WriteFn next_write = Next<WriteFn>("write");
  const int fd = next_open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t n = 0;
  while (line[n] != 0) ++n;
  if (next_write(fd, line, n) < 0) {
  }
  ::close(fd);
}

}  // namespace

extern "C" {

int fsync(int fd) {
  using FsyncFn = int (*)(int);
  static FsyncFn next = Next<FsyncFn>("fsync");
  struct stat st;
  // Logged before the real call, so a line marks an attempt, even one that then fails.
  if (::fstat(fd, &st) == 0) Log(S_ISDIR(st.st_mode) ? "fsync folder\n" : "fsync file\n");
  return next(fd);
}

int rename(const char* from, const char* to) {
  using RenameFn = int (*)(const char*, const char*);
  static RenameFn next = Next<RenameFn>("rename");
  Log("rename\n");
  return next(from, to);
}

ssize_t write(int fd, const void* buf, size_t count) {
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  static WriteFn next = Next<WriteFn>("write");
  struct stat st;
  if (Delay() > 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Splits the delay because tv_nsec must stay below one second: 1500000 gives 1 s and 500000000
    // ns. A signal handler cuts the sleep short, and the write then follows at once.
    struct timespec t = {Delay() / 1000000, (Delay() % 1000000) * 1000};
    ::nanosleep(&t, nullptr);
  }
  return next(fd, buf, count);
}

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The third argument exists only with these flags; reading it otherwise would be undefined.
  if ((flags & O_CREAT) != 0 || NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenVia("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || NeedsMode(flags)) {
    va_list ap;
    va_start(ap, flags);
    mode = static_cast<mode_t>(va_arg(ap, int));
    va_end(ap);
  }
  return OpenVia("open64", path, flags, mode);
}

// glibc's fortified headers can call these two for an open without a mode, which would otherwise
// bypass the O_TMPFILE refusal.
int __open_2(const char* path, int flags) { return OpenVia("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenVia("open64", path, flags, 0); }

}  // extern "C"
