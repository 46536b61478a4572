/*
 * Keeps a fixed table of file paths and deletes those files when a fatal signal arrives. The first
 * registration saves the signal actions in force and installs one handler; freeing the last slot
 * puts them back. Each slot has one mark for the handler and one for ordinary code, so the slot of
 * a removed file stays taken until it is forgotten.
 */
#include "platform/host/temporary_files.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace host {
namespace {

struct Slot {
  volatile sig_atomic_t used = 0;  // what the handler reads
  bool registered = false;         // the bookkeeping outside it
  char path[PATH_MAX] = {};
};

Slot g_slots[kTemporaryFileSlots];
int g_registered = 0;  // slots in use, outside the handler

// Every signal whose default action ends the process, but SIGKILL and
// SIGSTOP, which cannot be caught, SIGPIPE, which the programs ignore, and
// SIGXFSZ, which the write-out holds back; the real-time ones come on top.
constexpr int kFatalSignals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGSEGV, SIGBUS, SIGFPE,  SIGILL,    SIGABRT, SIGUSR1,
    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGTRAP, SIGSTKFLT, SIGPWR,
};
// SIGRTMIN and SIGRTMAX need not be compile-time constants, so their range is walked instead of
// listed.
template <class F>
void ForEachFatalSignal(F f) {
  for (int sig : kFatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

struct sigaction g_old[NSIG];
bool g_caught[NSIG];

void OnFatal(int sig, siginfo_t* info, void* context) {
  // The files go first, since what follows may end the process.
  RemoveTemporaryFiles();
  const struct sigaction old = g_old[sig];
  ::sigaction(sig, &old, nullptr);
  if ((old.sa_flags & SA_SIGINFO) != 0 && old.sa_sigaction != nullptr) {
    old.sa_sigaction(sig, info, context);
  } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
  } else {
    // The signal is blocked while its handler runs; without the unblocking, raise would leave it
    // pending until the handler returns.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
  }
}

void CatchFatalSignals() {
  struct sigaction sa {};
  sa.sa_sigaction = OnFatal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  // With all of them masked, a second fatal signal sent meanwhile waits.
  ForEachFatalSignal([&](int sig) { sigaddset(&sa.sa_mask, sig); });
  ForEachFatalSignal([&](int sig) {
    struct sigaction old {};
    g_caught[sig] = ::sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN;
    if (!g_caught[sig]) return;
    // Saved before the handler goes in, because OnFatal reads g_old[sig] as soon as the signal can
    // reach it.
    g_old[sig] = old;
    ::sigaction(sig, &sa, nullptr);
  });
}

void ReleaseFatalSignals() {
  ForEachFatalSignal([](int sig) {
    if (g_caught[sig]) ::sigaction(sig, &g_old[sig], nullptr);
    g_caught[sig] = false;
  });
}

}  // namespace

int RegisterTemporaryFile(const std::string& path) {
  std::string absolute = path;
  // After a change of directory a relative path would name another file.
  if (absolute.empty() || absolute.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return -1;
    absolute = std::string(cwd) + "/" + absolute;
  }
  // PATH_MAX counts the closing NUL: with 4096, a path of 4095 characters just fits.
  if (absolute.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kTemporaryFileSlots; ++i) {
    Slot& s = g_slots[i];
    if (s.registered) continue;
    if (g_registered++ == 0) CatchFatalSignals();
    s.registered = true;
    std::memcpy(s.path, absolute.c_str(), absolute.size() + 1);
    s.used = 1;
    return i;
  }
  return -1;
}

void ForgetTemporaryFile(int slot) {
  if (slot < 0 || slot >= kTemporaryFileSlots || !g_slots[slot].registered) return;
  g_slots[slot].used = 0;
  g_slots[slot].registered = false;
  if (--g_registered == 0) ReleaseFatalSignals();
}

void RemoveTemporaryFiles() {
  for (Slot& s : g_slots) {
    if (s.used) {
      ::unlink(s.path);
      s.used = 0;
    }
  }
}

}  // namespace host
