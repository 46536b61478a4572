// A preloaded shim for the end-to-end tests of how mkdoc writes a file,
// steered by the environment:
//   SHIM_SLOW_WRITE=MS  every write() to a descriptor above 2 waits MS
//                       milliseconds first (logged as "write" when it
//                       begins), so a signal can come mid-write;
//   SHIM_NO_TMPFILE=1   open() with O_TMPFILE fails with EOPNOTSUPP, as on
//                       a file system without unnamed files;
//   SHIM_LOG=FILE       each fsync(), rename() and linkat() appended to FILE,
//                       one line each: "fsync PATH", "rename FROM TO",
//                       "linkat TO".
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Log(const char* a, const char* b, const char* c) {
  const char* file = getenv("SHIM_LOG");
  if (file == nullptr) return;
  FILE* f = fopen(file, "a");
  if (f == nullptr) return;
  fprintf(f, "%s %s%s%s\n", a, b, c[0] ? " " : "", c);
  fclose(f);
}

int OpenWith(const char* name, const char* path, int flags, mode_t mode) {
  using Open = int (*)(const char*, int, ...);
  if ((flags & O_TMPFILE) == O_TMPFILE && getenv("SHIM_NO_TMPFILE") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return Next<Open>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return OpenWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const mode_t mode =
      (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return OpenWith("open64", path, flags, mode);
}

ssize_t write(int fd, const void* buf, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  if (const char* ms = getenv("SHIM_SLOW_WRITE"); ms != nullptr && fd > 2) {
    Log("write", "", "");
    const long wait = atol(ms);
    struct timespec t = {wait / 1000, (wait % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  return Next<Write>("write")(fd, buf, n);
}

int fsync(int fd) {
  using Fsync = int (*)(int);
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  path[n > 0 ? n : 0] = '\0';
  Log("fsync", path, "");
  return Next<Fsync>("fsync")(fd);
}

int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  Log("rename", from, to);
  return Next<Rename>("rename")(from, to);
}

int linkat(int olddirfd, const char* from, int newdirfd, const char* to, int flags) {
  using Linkat = int (*)(int, const char*, int, const char*, int);
  Log("linkat", to, "");
  return Next<Linkat>("linkat")(olddirfd, from, newdirfd, to, flags);
}

}  // extern "C"
