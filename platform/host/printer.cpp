#include "platform/host/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/pc/cp437.h"

extern char** environ;

namespace host {
namespace {

pc::DosResult NotReady() { return pc::DosResult::Device(pc::kCritDriveNotReady); }

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindOnPath(std::string_view name, const char* path_variable) {
  if (!path_variable) return std::nullopt;
  std::string_view rest(path_variable);
  for (;;) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// A write to the spooler's pipe that reports a broken pipe as EPIPE only,
// whatever SIGPIPE's disposition is: the signal is held back while writing,
// and one that the write raised is taken off again.
bool WriteToPipe(int fd, const std::string& text) {
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigpending(&pending);
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

  bool ok = true;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE && !already_pending) {
        struct timespec zero {};
        ::sigtimedwait(&pipe_set, nullptr, &zero);
      }
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return ok;
}

int WaitFor(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid ? status : -1;
}

}  // namespace

std::optional<std::string> FindSpooler(const char* path_variable) {
  if (auto lp = FindOnPath("lp", path_variable)) return lp;
  return FindOnPath("lpr", path_variable);
}

std::string PrinterText(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) {
      text.push_back(static_cast<char>(b));
    } else {
      text += pc::Cp437ToUtf8(b);
    }
  }
  return text;
}

Printer::~Printer() { EndJob(); }

bool Printer::StartJob() {
  std::optional<std::string> spooler = FindSpooler(std::getenv("PATH"));
  if (!spooler) return false;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t defaults, no_mask;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&no_mask);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setsigmask(&attr, &no_mask);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string name = spooler->substr(spooler->rfind('/') + 1);
  char* argv[] = {name.data(), nullptr};
  pid_t pid = -1;
  int err = ::posix_spawn(&pid, spooler->c_str(), &actions, &attr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[0]);
  if (err != 0) {
    ::close(pipe_fds[1]);
    return false;
  }
  pid_ = pid;
  fd_ = pipe_fds[1];
  return true;
}

// The spooler ended while the job was still being sent: it refused it, or
// could not take the rest.
bool Printer::SpoolerGone() {
  int status = 0;
  pid_t waited = ::waitpid(pid_, &status, WNOHANG);
  if (waited == pid_ || (waited < 0 && errno == ECHILD)) {
    ::close(fd_);
    fd_ = -1;
    pid_ = -1;
    return true;
  }
  return false;
}

void Printer::CancelJob() {
  if (pid_ <= 0) return;
  ::close(fd_);
  fd_ = -1;
  ::kill(pid_, SIGTERM);
  WaitFor(pid_);
  pid_ = -1;
}

pc::DosResult Printer::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return pc::DosResult::Ok(0);
  if (!JobOpen() && !StartJob()) return NotReady();
  if (SpoolerGone()) return NotReady();
  if (!WriteToPipe(fd_, PrinterText(bytes))) {
    CancelJob();
    return NotReady();
  }
  if (bytes.back() == 0x0C) {
    pc::DosResult end = EndJob();
    if (!end.ok()) return end;
  }
  return pc::DosResult::Ok(static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF)));
}

pc::DosResult Printer::EndJob() {
  if (!JobOpen()) return pc::DosResult::Ok(0);
  ::close(fd_);
  fd_ = -1;
  int status = WaitFor(pid_);
  pid_ = -1;
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return NotReady();
  return pc::DosResult::Ok(0);
}

}  // namespace host
