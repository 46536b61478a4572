#include "platform/terminal/session.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/terminal/channels.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/undo_session.h"

namespace terminal {
namespace {

// xterm's metaSendsEscape (private mode 1036), saved, set, and restored.
const std::string kMetaSendsEscapeOn = "\x1b[?1036s\x1b[?1036h";
const std::string kMetaSendsEscapeBack = "\x1b[?1036r";
// Mouse button reports (1000) in the SGR form (1006), and off again.
const std::string kMouseReportsOn = "\x1b[?1000h\x1b[?1006h";
const std::string kMouseReportsOff = "\x1b[?1006l\x1b[?1000l";

}  // namespace

Session::Session(int in_fd, int out_fd, const Presenter& presenter, const Settings& settings) {
  try {
    SetUp(in_fd, out_fd, presenter, settings);
  } catch (...) {
    End();
    throw;
  }
}

void Session::End() {
  while (!undo_.empty()) {
    std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

void Session::SetUp(int in_fd, int out_fd, const Presenter& presenter, const Settings& settings) {
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  if (::tcgetattr(in_fd, &g_state.saved) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot read the terminal's modes");
  }
  g_state.raw = g_state.saved;
  struct termios& raw = g_state.raw;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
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
  ForEachDeadlySignal([&](int sig) { sigaddset(&all, sig); });
  // One call a signal puts the handler in and gives the disposition
  // before; one that was ignored and stays so gets it back. The signals are
  // blocked meanwhile: one that comes in between meets the disposition it
  // is left with.
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  ForEachDeadlySignal([&](int sig) {
    struct sigaction sa {};
    sa.sa_handler = OnDeadly;
    sa.sa_mask = all;
    Catch(sig, sa);
    if (KeptIgnored(sig) && g_state.old[sig].sa_handler == SIG_IGN) {
      ::sigaction(sig, &g_state.old[sig], nullptr);
      undo_.pop_back();
    }
  });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
  // Alt as the Escape prefix: an xterm sends Alt-t as ESC t, not as the
  // 8-bit 0xF4, while the program runs (its own setting saved and put back;
  // other terminals ignore both).
  Step& meta = g_state.steps[g_state.step_count++];
  meta = Step{};
  CopyBytes(meta.apply, meta.apply_length, kMetaSendsEscapeOn);
  CopyBytes(meta.undo, meta.undo_length, kMetaSendsEscapeBack);
  if (settings.wheel) {
    // Mouse reports in the SGR form, for the wheel.
    Step& mouse = g_state.steps[g_state.step_count++];
    mouse = Step{};
    CopyBytes(mouse.apply, mouse.apply_length, kMouseReportsOn);
    CopyBytes(mouse.undo, mouse.undo_length, kMouseReportsOff);
  }
  ApplySteps();
  g_state.wanted = 1;
  undo_.push_back([] {
    g_state.wanted = 0;
    if (g_state.applied) UndoSteps();
    g_state.step_count = 0;
  });
}

void Session::Catch(int sig, const struct sigaction& sa) {
  ::sigaction(sig, &sa, &g_state.old[sig]);
  undo_.push_back([sig] { ::sigaction(sig, &g_state.old[sig], nullptr); });
}

namespace {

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

bool ShowsSomething(const pc::Frame& frame) {
  for (const pc::Cell cell : frame.cells) {
    if ((cell.ch != 0x20 && cell.ch != 0x00) || (cell.attr & 0x70) != 0) return true;
  }
  return false;
}

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool CanAddressCursor() { return Terminfo(SystemCapabilities(STDOUT_FILENO)).Has("cup"); }

int Run(pc::DosHost& host, const std::function<void(pc::Machine&)>& program,
        WatchedInput* watched) {
  Channels channels;
  OpenChannels(channels);
  Terminfo terminfo(SystemCapabilities(channels.out_fd));
  const bool utf8 = LocaleIsUtf8();
  const Settings settings = SettingsFromEnvironment();
  Presenter presenter(terminfo, utf8, ChoosePalette(terminfo, settings));
  presenter.SetHighlight(settings.highlight);
  KeyDecoder decoder(terminfo, utf8);
  decoder.SetWheel(settings.wheel);
  const Geometry geometry = ReadGeometry(channels.out_fd, terminfo);

  Session session(channels.in_fd, channels.out_fd, presenter, settings);
  TerminalDisplay display(presenter, session, channels.out_fd);
  TerminalKeyboard keyboard(channels.in_fd, channels.out_fd, session.WakeFd(), decoder, display,
                            terminfo, geometry, watched);
  pc::Machine::Config config;
  config.rows = geometry.rows;
  config.cols = geometry.cols;
  config.mono = presenter.Colours() < 8;
  pc::Machine machine(config, display, keyboard, host);

  // The last frame is presented and the terminal restored; then, where the
  // last screen stays (anything but a cleared screen), a new line, as the
  // command interpreter writes one after a program: the screen scrolls by
  // a line where the cursor stands on the last row, and the shell's prompt
  // comes below the status row instead of over it.
  auto finish = [&](bool new_line) {
    bool shows = false;
    try {
      const pc::Frame frame = machine.CurrentFrame();
      shows = ShowsSomething(frame);
      display.Present(frame);
    } catch (...) {
      // the terminal is restored all the same
    }
    session.End();
    if (new_line && shows) WriteAll(channels.out_fd, "\r\n", 2);
  };
  try {
    program(machine);
  } catch (const pc::ProgramExit& exit) {
    finish(true);
    return exit.code;
  } catch (const pc::ProgramBreak&) {
    finish(false);
    WriteAll(channels.out_fd, "\r\n", 2);
    RaiseDefault(SIGINT);
    return 128 + SIGINT;
  } catch (...) {
    finish(true);
    throw;
  }
  finish(true);
  return 0;
}

}  // namespace terminal
