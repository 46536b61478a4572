/*
 * Waits on the terminal's input, the signal handlers' wake-up descriptor and an optional watched
 * descriptor, and turns what arrives into key events. Input bytes go to the decoder with a time
 * stamp, and its finished keys are handed out before anything new is waited for. KeyWaiting may
 * take a key out early and park it in waiting_, which WaitKey must return first to keep the order
 * typed.
 */
#include "platform/terminal/channels.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace terminal {
namespace {

// The steady clock does not jump when the system time is set, so the decoder's deadlines hold.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The decoder's next key, with the bytes the terminal has sent already
// read; nothing when no whole key is there without waiting. A read that
// fails is left to WaitKey.
bool TerminalKeyboard::KeyWaiting() {
  // One read may bring only part of a key's sequence, so the loop goes on until a key is whole or
  // no input is left.
  for (;;) {
    if (waiting_) return true;
    waiting_ = decoder_.Next();
    if (waiting_) return true;
    struct pollfd fd = {in_fd_, POLLIN, 0};
    if (::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLIN)) return false;
    char bytes[256];
    const ssize_t n = ::read(in_fd_, bytes, sizeof bytes);
    if (n <= 0) return false;
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)), NowMs());
  }
}

pc::KeyEvent TerminalKeyboard::WaitKey() {
  if (waiting_) {
    pc::KeyEvent event;
    event.key = *waiting_;
    waiting_.reset();
    return event;
  }
  for (;;) {
    if (std::optional<pc::Key> key = decoder_.Next()) {
      pc::KeyEvent event;
      event.key = *key;
      return event;
    }
    int timeout = -1;
    if (std::optional<int64_t> deadline = decoder_.Deadline()) {
      // A negative timeout would make poll wait without end, so a deadline 10 ms past becomes 0.
      timeout = static_cast<int>(std::clamp<int64_t>(*deadline - NowMs(), 0, kEscTimeoutMs));
    }
    const bool watching = watched_ != nullptr && watched_->armed && watched_->fd >= 0;
    // poll skips an entry with descriptor -1, so the other entries keep their places.
    struct pollfd fds[3] = {
        {in_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {watching ? watched_->fd : -1, POLLIN, 0}};
    int ready = ::poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "poll");
    }
    if (ready == 0) {
      decoder_.Timeout(NowMs());
      continue;
    }
    if (watching && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      // Disarmed first, or a descriptor that stays ready would end each later wait as well. The
      // event carries no key and no resize.
      watched_->armed = false;
      return pc::KeyEvent{};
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
    // A hang-up is read too: the read then finds the end of input and throws, where skipping it
    // would leave the loop spinning.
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

std::optional<Geometry> TerminalKeyboard::Wakeups() {
  bool resized = false;
  bool repaint = false;
  char why[64];
  ssize_t n;
  // Reads until nothing is left, so wake_fd_ has to be non-blocking. Several size signals in a row
  // become one look at the geometry.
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
      // No repaint here, even if 'C' came too: the old frame is not sent out at the new size.
      display_.Forget();
      return now;
    }
    repaint = true;  // a terminal may rewrap its lines even so
  }
  if (repaint) display_.Repaint();
  return std::nullopt;
}

Geometry ClampGeometry(int rows, int cols) {
  // 300 rows and 0 columns become 255 and 1.
  return Geometry{std::clamp(rows, 1, 255), std::max(cols, 1)};
}

Geometry ReadGeometry(int fd, const Terminfo& terminfo) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return ClampGeometry(ws.ws_row, ws.ws_col);
  }
  // Reached also when the ioctl succeeds but reports a zero size. Both numbers must be positive,
  // else the default Geometry stands.
  int rows = terminfo.Number("lines");
  int cols = terminfo.Number("cols");
  if (rows > 0 && cols > 0) return ClampGeometry(rows, cols);
  return Geometry{};
}

}  // namespace terminal
