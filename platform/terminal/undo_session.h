// The terminal session: the set-up steps of the terminal (its modes, the
// presenter's drawing mode, the signal handlers), each with its undo, which
// End runs in reverse order.
#pragma once

#include <signal.h>

#include <functional>
#include <vector>

#include "platform/terminal/presenter.h"
#include "platform/terminal/settings.h"
#include "platform/terminal/signals.h"

namespace terminal {

class Session {
 public:
  Session(int in_fd, int out_fd, const Presenter& presenter, const Settings& settings);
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

  void End();

  int WakeFd() const { return g_state.wake_read; }

 private:
  void SetUp(int in_fd, int out_fd, const Presenter& presenter, const Settings& settings);
  void Catch(int sig, const struct sigaction& sa);

  std::vector<std::function<void()>> undo_;
};

}  // namespace terminal
