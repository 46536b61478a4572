// The machine's display and keyboard on the terminal: frames go out
// through the presenter, keys come in through the key decoder, and the
// keyboard reports a new terminal size as a resize.
#pragma once

#include <optional>
#include <string>

#include "platform/pc/machine.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/terminal/session.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/undo_session.h"

namespace terminal {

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
    const std::string& reclaim = presenter_.ReclaimBytes();
    WriteAll(out_fd_, reclaim.data(), reclaim.size());
    session_.Resume();
    presenter_.Forget();
  }

  void Forget() override { presenter_.Forget(); }
  // The stop handler gives the terminal back and, once continued, takes it
  // again and has the keyboard repaint (signals.h).
  void Stop() override {
    Flush();
    ::raise(SIGTSTP);
  }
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
                   TerminalDisplay& display, const Terminfo& terminfo, Geometry geometry,
                   WatchedInput* watched = nullptr)
      : in_fd_(in_fd),
        out_fd_(out_fd),
        wake_fd_(wake_fd),
        decoder_(decoder),
        display_(display),
        terminfo_(terminfo),
        geometry_(geometry),
        watched_(watched) {}

  pc::KeyEvent WaitKey() override;
  bool KeyWaiting() override;

 private:
  // What the signal handlers asked for: a repaint after SIGCONT, a look at
  // the geometry after SIGWINCH. A new geometry is returned for the
  // machine; the same one again only repaints.
  std::optional<Geometry> Wakeups();

  int in_fd_;
  int out_fd_;
  int wake_fd_;
  KeyDecoder& decoder_;
  TerminalDisplay& display_;
  const Terminfo& terminfo_;
  Geometry geometry_;
  WatchedInput* watched_;
  std::optional<pc::Key> waiting_;  // a key KeyWaiting took from the decoder
};

}  // namespace terminal
