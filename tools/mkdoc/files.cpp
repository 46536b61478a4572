#include "tools/mkdoc/files.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/mkdoc/error.h"
#include "tools/mkdoc/shown.h"

namespace mkdoc {
namespace {

// No document (1 MB at most) or program comes near this; it keeps a read
// of an endless file such as /dev/zero from running until memory is gone.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

// Links followed before a chain counts as a loop, as the kernel's own limit.
constexpr int kMaxLinks = 40;

std::string Reason(const std::string& what, const std::string& path, int err) {
  return "cannot " + what + " " + Shown(path) + ": " + std::strerror(err);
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

// The folder a path's file lies in.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Syncs a folder after a rename in it; gives 0 or the errno. A file system
// that cannot sync folders is no failure.
int SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  int err = 0;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  ::close(fd);
  return err;
}

// The named temporary file a fatal signal removes: its path, and whether
// it is set. Only the signal handler and Arm/Disarm below touch them, the
// latter with the signals held.
char g_cleanup_path[PATH_MAX];
volatile sig_atomic_t g_cleanup_armed = 0;

// The signals that end a process by default and may come from outside
// during a write: a closed terminal, Ctrl-C, kill, a full pipe, limits.
constexpr std::array<int, 10> kFatalSignals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                               SIGALRM, SIGXCPU, SIGXFSZ, SIGUSR1, SIGUSR2};
std::array<struct sigaction, kFatalSignals.size()> g_old_actions;

// Async-signal-safe: unlink, then the signal again with its default action
// (SA_RESETHAND restored it), which ends the process once this returns.
void RemoveTemporaryAndEnd(int sig) {
  if (g_cleanup_armed) ::unlink(g_cleanup_path);
  ::raise(sig);
}

// Holds the fatal signals for its lifetime, so that a temporary file is
// never named without the handler knowing it.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kFatalSignals) sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// Call with the signals held. A signal the process ignores stays ignored.
void ArmSignalCleanup(const std::string& path) {
  const size_t n = std::min(path.size(), sizeof g_cleanup_path - 1);
  std::memcpy(g_cleanup_path, path.data(), n);
  g_cleanup_path[n] = '\0';
  g_cleanup_armed = 1;
  struct sigaction sa {};
  sa.sa_handler = RemoveTemporaryAndEnd;
  sa.sa_flags = SA_RESETHAND;
  sigfillset(&sa.sa_mask);
  for (size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i], nullptr, &g_old_actions[i]);
    if (g_old_actions[i].sa_handler != SIG_IGN) ::sigaction(kFatalSignals[i], &sa, nullptr);
  }
}

// Call with the signals held: the actions as they were.
void DisarmSignalCleanup() {
  if (!g_cleanup_armed) return;
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    ::sigaction(kFatalSignals[i], &g_old_actions[i], nullptr);
  g_cleanup_armed = 0;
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
      throw Error(Shown(path) + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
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

OutputFile::OutputFile(const std::string& path, mode_t new_mode)
    : path_(path), mode_(new_mode & 0777) {
  const LinkEnd end = FollowLinks(path);
  target_ = end.path;
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) {
    if (errno == ENOENT && !end.open_file) return;  // a new file
    throw Error(Reason("write", path_, errno));
  }
  if (S_ISREG(st.st_mode) && !end.open_file) {  // replaced
    // Only a file the user may write, whatever the folder allows.
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
      throw Error(Reason("write", path_, errno));
    replaces_ = true;
    mode_ = st.st_mode & 0777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    return;
  }
  if (S_ISDIR(st.st_mode)) throw Error(Reason("write", path_, EISDIR));
  if (S_ISSOCK(st.st_mode)) throw Error("cannot write " + Shown(path_) + ": it is a socket");
  // In place; an open file reached through /proc is written from its start
  // as a shell's ">" would.
  fd_ = ::open(target_.c_str(),
               O_WRONLY | O_NOCTTY | O_CLOEXEC | (S_ISREG(st.st_mode) ? O_TRUNC : 0));
  if (fd_ < 0) throw Error(Reason("write", path_, errno));
  in_place_ = true;
}

OutputFile::~OutputFile() {
  if (!finished_) Discard();
}

void OutputFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    const SignalsHeld held;
    ::unlink(temp_.c_str());
    DisarmSignalCleanup();
    temp_.clear();
  }
}

bool OutputFile::IsTerminal() const { return in_place_ && ::isatty(fd_) == 1; }

void OutputFile::OpenTemporary() {
  const std::string dir = FolderOf(target_);
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    throw Error(Reason("write", path_, errno));
  // No unnamed files here: a named one, which a fatal signal removes.
  std::string temp = target_ + ".mkdoc-XXXXXX";
  const SignalsHeld held;
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) throw Error(Reason("write", path_, errno));
  temp_ = temp;
  ArmSignalCleanup(temp_);
}

void OutputFile::Append(std::span<const uint8_t> bytes) {
  if (fd_ < 0 && !in_place_) OpenTemporary();
  if (const int err = WriteAll(fd_, bytes); err != 0) {
    Discard();
    throw Error(Reason("write", path_, err));
  }
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  Append(bytes);
  Finish();
}

void OutputFile::Finish() {
  if (fd_ < 0 && !in_place_) OpenTemporary();
  finished_ = true;
  if (in_place_) {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) throw Error(Reason("write", path_, errno));
    return;
  }
  int err = 0;
  if (::fchmod(fd_, mode_) != 0) err = errno;
  // The old owner and group where the process may give them (root always),
  // else the old group where it may (one of the user's own groups).
  if (err == 0 && replaces_ &&
      ::fchown(fd_, static_cast<uid_t>(uid_), static_cast<gid_t>(gid_)) != 0)
    if (::fchown(fd_, static_cast<uid_t>(-1), static_cast<gid_t>(gid_)) != 0) {
      // the file stays the process's: no group it may give
    }
  if (err == 0 && ::fsync(fd_) != 0) err = errno;
  if (err == 0 && temp_.empty()) {
    // The unnamed file gets its name: the target's, where there is none yet;
    // else a temporary one, renamed over the target below.
    const std::string fd_path = "/proc/self/fd/" + std::to_string(fd_);
    if (!replaces_ &&
        ::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      err = -1;  // done: no rename
    } else if (!replaces_ && errno != EEXIST) {
      err = errno;
    } else {
      for (unsigned i = 0; err == 0 && temp_.empty(); ++i) {
        const std::string temp =
            target_ + ".mkdoc-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        const SignalsHeld held;
        if (::linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
          temp_ = temp;
          ArmSignalCleanup(temp_);
        } else if (errno != EEXIST || i == 100) {
          err = errno;
        }
      }
    }
  }
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err > 0) {
    Discard();
    throw Error(Reason("write", path_, err));
  }
  if (!temp_.empty()) {
    const SignalsHeld held;
    DisarmSignalCleanup();
    temp_.clear();
  }
  if (const int synced = SyncFolder(FolderOf(target_)); synced != 0)
    throw Error(Reason("write", path_, synced));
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

namespace {

mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

mode_t DefaultFileMode() { return 0666 & ~Umask(); }

mode_t DefaultProgramMode() { return 0777 & ~Umask(); }

}  // namespace mkdoc
