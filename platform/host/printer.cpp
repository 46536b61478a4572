#include "platform/host/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/process.h"
#include "platform/pc/cp437.h"

namespace host {
namespace {

pc::DosResult NotReady() { return pc::DosResult::Device(pc::kCritDriveNotReady); }

// How often a blocked write or the wait at the job's end looks at the
// spooler.
constexpr int kSliceMs = 20;

long long NowMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
  // Only this end is non-blocking: the read end is the spooler's standard
  // input as well, which reads as usual.
  const int flags = ::fcntl(pipe_fds[1], F_GETFL);
  if (flags < 0 || ::fcntl(pipe_fds[1], F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }

  SpawnOptions options;
  options.stdin_fd = pipe_fds[0];
  options.quiet = true;
  // A group of its own: a cancelled job ends whatever the spooler started.
  options.own_group = true;
  pid_t pid = -1;
  const int err = SpawnProgram(*spooler, {spooler->substr(spooler->rfind('/') + 1)}, options, &pid);
  if (err != 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return false;
  }
  pid_ = pid;
  fd_ = pipe_fds[1];
  unread_fd_ = pipe_fds[0];
  return true;
}

int Printer::Unread() const {
  int n = 0;
  if (unread_fd_ < 0 || ::ioctl(unread_fd_, FIONREAD, &n) != 0) return 0;
  return n;
}

void Printer::CloseJob() {
  if (fd_ >= 0) ::close(fd_);
  if (unread_fd_ >= 0) ::close(unread_fd_);
  fd_ = unread_fd_ = -1;
  pid_ = -1;
}

void Printer::CancelJob() {
  if (pid_ <= 0) return;
  StopProgramGroup(pid_, kSpoolerGraceMs);
  CloseJob();
}

// Sends text to the spooler. False when the spooler ended before it took
// all of it (it is reaped then) or took no byte for the time-out (it is
// cancelled then).
bool Printer::Send(const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  long long last_progress = NowMs();
  int unread = Unread();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      last_progress = NowMs();
      unread = Unread();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      CancelJob();
      return false;
    }
    struct pollfd pfd {
      fd_, POLLOUT, 0
    };
    ::poll(&pfd, 1, kSliceMs);
    if (WaitForExitWithin(pid_, 0)) {
      CloseJob();
      return false;
    }
    // A spooler that reads slowly frees no room for a while, but the
    // bytes in the pipe go down.
    const int now_unread = Unread();
    if (now_unread < unread) last_progress = NowMs();
    unread = now_unread;
    if (NowMs() - last_progress >= timeout_ms_) {
      CancelJob();
      return false;
    }
  }
  return true;
}

pc::DosResult Printer::Write(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return pc::DosResult::Ok(0);
  if (!JobOpen() && !StartJob()) return NotReady();
  if (!Send(PrinterText(bytes))) return NotReady();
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
  // The spooler reads the rest and ends; it is waited for while it keeps
  // reading, and for the time-out after it has stopped.
  long long last_progress = NowMs();
  int unread = Unread();
  std::optional<int> status;
  while (!(status = WaitForExitWithin(pid_, kSliceMs))) {
    const int now_unread = Unread();
    if (now_unread < unread) last_progress = NowMs();
    unread = now_unread;
    if (NowMs() - last_progress >= timeout_ms_) {
      CancelJob();
      return NotReady();
    }
  }
  // A spooler that ended with bytes of the job still unread cut it short.
  const bool whole = Unread() == 0;
  CloseJob();
  if (!whole || *status < 0 || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return NotReady();
  return pc::DosResult::Ok(0);
}

}  // namespace host
