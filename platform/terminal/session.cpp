#include "platform/terminal/session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/terminfo.h"

namespace terminal {
namespace {

// ---- State that the signal handlers reach: plain storage only.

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

SignalState g_state;

constexpr int kDeadlySignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS, SIGFPE,  SIGILL, SIGABRT};
// Signals that, when ignored at start (a job started in the background by a
// shell without job control), stay ignored.
bool KeptIgnored(int sig) {
  return sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT;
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

void InstallStopHandler();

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

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGWINCH);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTSTP, &sa, nullptr);
}

void CopyBytes(char (&to)[kStepBytes], size_t& length, const std::string& from) {
  length = std::min(from.size(), kStepBytes);
  std::memcpy(to, from.data(), length);
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// ---- The terminal session: the set-up steps and their undo.

class Session {
 public:
  Session(int in_fd, int out_fd, const Presenter& presenter) {
    try {
      SetUp(in_fd, out_fd, presenter);
    } catch (...) {
      End();
      throw;
    }
  }
  ~Session() { End(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Hand the terminal over in its saved modes, and take it back.
  void Suspend() {
    g_state.wanted = 0;
    if (g_state.applied) UndoSteps();
  }
  void Resume() {
    ApplySteps();
    g_state.wanted = 1;
  }

  void End() {
    while (!undo_.empty()) {
      std::function<void()> undo = std::move(undo_.back());
      undo_.pop_back();
      undo();
    }
  }

  int WakeFd() const { return g_state.wake_read; }

 private:
  void SetUp(int in_fd, int out_fd, const Presenter& presenter) {
    g_state.in_fd = in_fd;
    g_state.out_fd = out_fd;
    if (::tcgetattr(in_fd, &g_state.saved) != 0) {
      throw std::system_error(errno, std::generic_category(), "cannot read the terminal's modes");
    }
    g_state.raw = g_state.saved;
    struct termios& raw = g_state.raw;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes go out as the presenter sends them
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    // The pipe through which signal handlers wake the keyboard.
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::generic_category(), "cannot make a pipe");
    }
    g_state.wake_read = wake[0];
    g_state.wake_write = wake[1];
    undo_.push_back([] {
      int r = g_state.wake_read, w = g_state.wake_write;
      g_state.wake_read = g_state.wake_write = -1;
      ::close(r);
      ::close(w);
    });

    // Signals.
    sigset_t all;
    sigemptyset(&all);
    for (int sig : kDeadlySignals) sigaddset(&all, sig);
    for (int sig : kDeadlySignals) {
      struct sigaction old {};
      ::sigaction(sig, nullptr, &old);
      if (KeptIgnored(sig) && old.sa_handler == SIG_IGN) continue;
      struct sigaction sa {};
      sa.sa_handler = OnDeadly;
      sa.sa_mask = all;
      Catch(sig, sa);
    }
    {
      struct sigaction sa {};
      sa.sa_handler = OnWinch;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      Catch(SIGWINCH, sa);
      sa.sa_handler = OnCont;
      Catch(SIGCONT, sa);
      sa.sa_handler = OnStop;
      sigaddset(&sa.sa_mask, SIGWINCH);
      Catch(SIGTSTP, sa);
      sa.sa_handler = SIG_IGN;
      Catch(SIGPIPE, sa);
    }

    // The terminal's modes, then the presenter's drawing mode.
    g_state.step_count = 0;
    Step& modes = g_state.steps[g_state.step_count++];
    modes = Step{};
    modes.modes = true;
    Step& drawing = g_state.steps[g_state.step_count++];
    drawing = Step{};
    CopyBytes(drawing.apply, drawing.apply_length, presenter.EnterBytes());
    CopyBytes(drawing.undo, drawing.undo_length, presenter.LeaveBytes());
    ApplySteps();
    g_state.wanted = 1;
    undo_.push_back([] {
      g_state.wanted = 0;
      if (g_state.applied) UndoSteps();
      g_state.step_count = 0;
    });
  }

  void Catch(int sig, const struct sigaction& sa) {
    ::sigaction(sig, &sa, &g_state.old[sig]);
    undo_.push_back([sig] { ::sigaction(sig, &g_state.old[sig], nullptr); });
  }

  std::vector<std::function<void()>> undo_;
};

// ---- The display and keyboard of the machine.

class TerminalDisplay final : public pc::Display {
 public:
  TerminalDisplay(Presenter& presenter, Session& session, int out_fd)
      : presenter_(presenter), session_(session), out_fd_(out_fd) {}

  void Present(const pc::Frame& frame) override {
    presenter_.Present(frame);
    Flush();
  }
  void Bell() override { presenter_.Bell(); }  // sounds with the next flush
  void Suspend() override {
    Flush();
    session_.Suspend();
  }
  void Resume() override {
    session_.Resume();
    presenter_.Forget();
  }

  void Forget() { presenter_.Forget(); }
  void Repaint() {
    presenter_.Repaint();
    Flush();
  }

 private:
  void Flush() {
    std::string out = presenter_.TakeOutput();
    WriteAll(out_fd_, out.data(), out.size());
  }

  Presenter& presenter_;
  Session& session_;
  int out_fd_;
};

class TerminalKeyboard final : public pc::Keyboard {
 public:
  TerminalKeyboard(int in_fd, int out_fd, int wake_fd, KeyDecoder& decoder,
                   TerminalDisplay& display, const Terminfo& terminfo, Geometry geometry)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        wake_fd_(wake_fd),
        decoder_(decoder),
        display_(display),
        terminfo_(terminfo),
        geometry_(geometry) {}

  pc::KeyEvent WaitKey() override {
    for (;;) {
      if (std::optional<pc::Key> key = decoder_.Next()) {
        pc::KeyEvent event;
        event.key = *key;
        return event;
      }
      int timeout = -1;
      if (std::optional<int64_t> deadline = decoder_.Deadline()) {
        timeout = static_cast<int>(std::clamp<int64_t>(*deadline - NowMs(), 0, kEscTimeoutMs));
      }
      struct pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "poll");
      }
      if (ready == 0) {
        decoder_.Timeout(NowMs());
        continue;
      }
      if (fds[1].revents & POLLIN) {
        if (std::optional<Geometry> resized = Wakeups()) {
          pc::KeyEvent event;
          event.resized = true;
          event.rows = resized->rows;
          event.cols = resized->cols;
          return event;
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char bytes[256];
        ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
        if (n > 0) {
          decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)), NowMs());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
          throw InputClosed();
        }
      }
    }
  }

 private:
  // What the signal handlers asked for: a repaint after SIGCONT, a look at
  // the geometry after SIGWINCH. A new geometry is returned for the
  // machine; the same one again only repaints.
  std::optional<Geometry> Wakeups() {
    bool resized = false;
    bool repaint = false;
    char why[64];
    ssize_t n;
    while ((n = ::read(wake_fd_, why, sizeof why)) > 0) {
      for (ssize_t i = 0; i < n; ++i) {
        if (why[i] == 'W') resized = true;
        if (why[i] == 'C') repaint = true;
      }
    }
    if (resized) {
      Geometry now = ReadGeometry(out_fd_, terminfo_);
      if (now != geometry_) {
        geometry_ = now;
        display_.Forget();
        return now;
      }
      repaint = true;  // a terminal may rewrap its lines even so
    }
    if (repaint) display_.Repaint();
    return std::nullopt;
  }

  int in_fd_;
  int out_fd_;
  int wake_fd_;
  KeyDecoder& decoder_;
  TerminalDisplay& display_;
  const Terminfo& terminfo_;
  Geometry geometry_;
};

void RaiseDefault(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  UnblockAndRaise(sig);
}

// Standard input and output where they are the terminal, else /dev/tty.
struct Channels {
  int in_fd = STDIN_FILENO;
  int out_fd = STDOUT_FILENO;
  int opened = -1;
  ~Channels() {
    if (opened >= 0) ::close(opened);
  }
};

void OpenChannels(Channels& c) {
  bool in_tty = ::isatty(STDIN_FILENO) == 1;
  bool out_tty = ::isatty(STDOUT_FILENO) == 1;
  if (in_tty && out_tty) return;
  c.opened = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (c.opened < 0) throw std::runtime_error("not connected to a terminal");
  if (!in_tty) c.in_fd = c.opened;
  if (!out_tty) c.out_fd = c.opened;
}

}  // namespace

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

Geometry ClampGeometry(int rows, int cols) {
  return Geometry{std::clamp(rows, 1, 255), std::max(cols, 1)};
}

Geometry ReadGeometry(int fd, const Terminfo& terminfo) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return ClampGeometry(ws.ws_row, ws.ws_col);
  }
  int rows = terminfo.Number("lines");
  int cols = terminfo.Number("cols");
  if (rows > 0 && cols > 0) return ClampGeometry(rows, cols);
  return Geometry{};
}

int Run(pc::DosHost& host, const std::function<void(pc::Machine&)>& program) {
  Channels channels;
  OpenChannels(channels);
  Terminfo terminfo(SystemCapabilities(channels.out_fd));
  const bool utf8 = LocaleIsUtf8();
  Presenter presenter(terminfo, utf8);
  KeyDecoder decoder(terminfo, utf8);
  const Geometry geometry = ReadGeometry(channels.out_fd, terminfo);

  Session session(channels.in_fd, channels.out_fd, presenter);
  TerminalDisplay display(presenter, session, channels.out_fd);
  TerminalKeyboard keyboard(channels.in_fd, channels.out_fd, session.WakeFd(), decoder, display,
                            terminfo, geometry);
  pc::Machine::Config config;
  config.rows = geometry.rows;
  config.cols = geometry.cols;
  config.mono = presenter.Colours() < 8;
  pc::Machine machine(config, display, keyboard, host);

  auto finish = [&] {
    try {
      display.Present(machine.CurrentFrame());
    } catch (...) {
      // the terminal is restored all the same
    }
    session.End();
  };
  try {
    program(machine);
  } catch (const pc::ProgramExit& exit) {
    finish();
    return exit.code;
  } catch (const pc::ProgramBreak&) {
    finish();
    WriteAll(channels.out_fd, "\r\n", 2);
    RaiseDefault(SIGINT);
    return 128 + SIGINT;
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return 0;
}

}  // namespace terminal
