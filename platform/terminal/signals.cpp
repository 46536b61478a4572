#include "platform/terminal/signals.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace terminal {

SignalState g_state;

namespace {

void Wake(char why) {
  if (g_state.wake_write >= 0) {
    ssize_t ignored = ::write(g_state.wake_write, &why, 1);
    (void)ignored;
  }
}

bool InForeground() { return ::tcgetpgrp(g_state.in_fd) == ::getpgrp(); }

void UnblockAndRaise(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGWINCH);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);
}

}  // namespace

bool KeptIgnored(int sig) {
  // A fault raised by the program itself ends it whatever its disposition.
  return sig != SIGSEGV && sig != SIGBUS && sig != SIGFPE && sig != SIGILL && sig != SIGABRT;
}

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // an output left non-blocking by someone else
        struct pollfd out = {fd, POLLOUT, 0};
        if (::poll(&out, 1, 1000) > 0) continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void ApplySteps() {
  for (int i = 0; i < g_state.step_count; ++i) {
    const Step& s = g_state.steps[i];
    if (s.modes) {
      ::tcsetattr(g_state.in_fd, TCSANOW, &g_state.raw);
    } else {
      WriteAll(g_state.out_fd, s.apply, s.apply_length);
    }
  }
  g_state.applied = 1;
}

void UndoSteps() {
  for (int i = g_state.step_count - 1; i >= 0; --i) {
    const Step& s = g_state.steps[i];
    if (s.modes) {
      ::tcsetattr(g_state.in_fd, TCSADRAIN, &g_state.saved);
    } else {
      WriteAll(g_state.out_fd, s.undo, s.undo_length);
    }
  }
  g_state.applied = 0;
}

void OnDeadly(int sig) {
  if (g_state.applied) UndoSteps();
  ::sigaction(sig, &g_state.old[sig], nullptr);
  UnblockAndRaise(sig);
}

void OnWinch(int) {
  int saved_errno = errno;
  Wake('W');
  errno = saved_errno;
}

void OnCont(int) {
  int saved_errno = errno;
  if (g_state.wanted && InForeground()) {
    ApplySteps();
    Wake('C');
  }
  errno = saved_errno;
}

void OnStop(int) {
  int saved_errno = errno;
  if (g_state.applied) UndoSteps();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGTSTP, &dfl, nullptr);
  UnblockAndRaise(SIGTSTP);  // stops here; SIGCONT takes the modes back
  // Where the stop could not happen (a process group without a shell to
  // continue it drops the signal), the program simply goes on: it needs its
  // own modes back and a repaint all the same.
  if (g_state.wanted && !g_state.applied && InForeground()) {
    ApplySteps();
    Wake('C');
  }
  InstallStopHandler();
  errno = saved_errno;
}

void CopyBytes(char (&to)[kStepBytes], size_t& length, const std::string& from) {
  length = std::min(from.size(), kStepBytes);
  std::memcpy(to, from.data(), length);
}

void RaiseDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  UnblockAndRaise(sig);
}

}  // namespace terminal
