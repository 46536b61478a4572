// The signal side of the terminal session: the state the signal handlers
// reach (plain storage only), the set-up steps they apply and undo with
// async-signal-safe calls, and the handlers themselves.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <string>

namespace terminal {

constexpr size_t kStepBytes = 128;
constexpr int kMaxSteps = 4;

// One set-up step of the terminal: its modes, or bytes that switch a mode
// of the terminal, with the undo of each.
struct Step {
  bool modes = false;
  char apply[kStepBytes] = {};
  size_t apply_length = 0;
  char undo[kStepBytes] = {};
  size_t undo_length = 0;
};

struct SignalState {
  int in_fd = -1;
  int out_fd = -1;
  struct termios saved {};
  struct termios raw {};
  Step steps[kMaxSteps];
  int step_count = 0;
  volatile sig_atomic_t wanted = 0;   // the program's modes should be in force
  volatile sig_atomic_t applied = 0;  // and they are
  int wake_read = -1;
  int wake_write = -1;
  struct sigaction old[NSIG];
};

extern SignalState g_state;

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, and SIGPIPE, which is ignored: each
// restores the terminal first. The real-time signals SIGRTMIN to SIGRTMAX
// (not constants) come on top: ForEachDeadlySignal walks them all.
inline constexpr int kDeadlySignals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,  SIGABRT,   SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP, SIGSTKFLT, SIGPWR,
};
template <class F>
void ForEachDeadlySignal(F f) {
  for (int sig : kDeadlySignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

// Signals that, when ignored at start (a job started in the background by a
// shell without job control, nohup, a parent's choice), stay ignored: all
// but the faults the program raises itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT).
bool KeptIgnored(int sig);

// Writes all n bytes to fd, going on after interruptions; async-signal-safe.
void WriteAll(int fd, const char* p, size_t n);

// Puts the set-up steps in force, and takes them back in reverse order.
void ApplySteps();
void UndoSteps();

// The handlers: a deadly signal restores the terminal and raises the signal
// again with the handler that was there before; SIGWINCH and SIGCONT wake the
// keyboard; SIGTSTP restores the terminal and stops.
void OnDeadly(int sig);
void OnWinch(int);
void OnCont(int);
void OnStop(int);

// Raises sig with its default action.
void RaiseDefault(int sig);

// Copies at most kStepBytes of from into a step's byte field.
void CopyBytes(char (&to)[kStepBytes], size_t& length, const std::string& from);

}  // namespace terminal
