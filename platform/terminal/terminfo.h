// The terminal's description: capabilities by their terminfo names.
//
// Everything the backend asks about the terminal goes through one lookup
// function, so that a test can hand in a description of its own. The system
// lookup reads TERM's entry through ncurses' terminfo layer (setupterm,
// tigetstr, tigetnum, tigetflag) and never starts the curses screen, which
// would switch to the alternate screen. Where no entry can be loaded, it
// answers from a small built-in xterm description instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// Answers for one capability name: a string capability as its raw,
// unformatted text, a numeric one as decimal text, a flag that is set as
// "1"; nothing when the terminal lacks it.
using CapabilityLookup = std::function<std::optional<std::string>(std::string_view name)>;

// TERM's description from the terminfo database, set up once per process
// for the terminal on fd. Falls back to BuiltinXterm() when setupterm fails;
// *loaded (when given) tells which one it is.
CapabilityLookup SystemCapabilities(int fd, bool* loaded = nullptr);

// The built-in description of an xterm with 256 colours.
CapabilityLookup BuiltinXterm();

class Terminfo {
 public:
  explicit Terminfo(CapabilityLookup lookup);

  // The one place that asks the lookup; everything below goes through it.
  std::optional<std::string> Lookup(std::string_view name) const;

  // A string capability with its padding removed, or "" when absent.
  std::string String(std::string_view name) const;
  bool Has(std::string_view name) const { return Lookup(name).has_value(); }
  // A numeric capability, -1 when absent or not a number.
  int Number(std::string_view name) const;
  bool Flag(std::string_view name) const;

  // A parameterised string capability with its parameters filled in
  // (tiparm); "" when absent.
  std::string Format(std::string_view name, int p1, int p2 = 0) const;

  // The cursor move to (row, col), counted from 0. Uses cup; where the
  // description has none, the ANSI form, since every row is addressed.
  std::string MoveTo(int row, int col) const;

 private:
  CapabilityLookup lookup_;
};

// A capability's text without its "$<...>" padding: no
// terminal this runs on needs delays, and padding is not sent.
std::string StripPadding(std::string_view text);

}  // namespace terminal
