// A text that arrives while it is shown (a pipe, a file being read): the
// pager takes in what has come between keys, and waits for more only where
// a key needs it (the end, a search).
#pragma once

namespace viewer {

// The feed owns the shown document's bytes and lets the document grow
// over them (Document::Grow): lines are only ever added at the end.
class TextFeed {
 public:
  virtual ~TextFeed() = default;
  // Takes in what has arrived, without waiting; true when lines were added
  // or the text has come to its end (what the screen shows has changed).
  virtual bool Take() = 0;
  // Waits until lines have been added (true) or the text has ended
  // (false: nothing more comes).
  virtual bool WaitMore() = 0;
  // The whole text has been taken in, or reading has stopped at its limit.
  virtual bool Ended() const = 0;
};

}  // namespace viewer
