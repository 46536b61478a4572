/*
 * Answers questions about the terminal by capability name, either from ncurses' terminfo or from a
 * fixed xterm table. SystemCapabilities settles the source once per process and returns it as a
 * lookup function; a Terminfo holds such a function and turns its text into strings, numbers,
 * flags and filled-in sequences. Both sources answer in the same text form, so Terminfo need not
 * know which one it asks. What String and Format return has been through StripPadding.
 */
#include "platform/terminal/terminfo.h"

#include <array>
#include <charconv>
#include <mutex>
#include <utility>

// term.h defines macros with common names (lines, columns, bell, ...); it
// stays in this file, included last.
#include <term.h>

namespace terminal {
namespace {

struct Entry {
  std::string_view name;
  std::string_view value;
};

// An xterm with 256 colours, as far as this backend uses it. No lines or
// cols: without a database the geometry falls back to the PC's 25 x 80.
constexpr std::array<Entry, 53> kXterm = {{
    {"cr", "\r"},
    {"cud1", "\n"},
    {"cuf1", "\x1b[C"},
    {"cuf", "\x1b[%p1%dC"},
    {"am", "1"},
    {"bce", "1"},
    {"el", "\x1b[K"},
    {"xenl", "1"},
    {"colors", "256"},
    {"bel", "\a"},
    {"cup", "\x1b[%i%p1%d;%p2%dH"},
    {"sgr0", "\x1b(B\x1b[m"},
    {"civis", "\x1b[?25l"},
    {"cnorm", "\x1b[?12l\x1b[?25h"},
    {"rmam", "\x1b[?7l"},
    {"smam", "\x1b[?7h"},
    {"ich", "\x1b[%p1%d@"},
    {"smir", "\x1b[4h"},
    {"rmir", "\x1b[4l"},
    {"kbs", "\x7f"},
    {"kcuu1", "\x1bOA"},
    {"kcud1", "\x1bOB"},
    {"kcuf1", "\x1bOC"},
    {"kcub1", "\x1bOD"},
    {"khome", "\x1bOH"},
    {"kend", "\x1bOF"},
    {"kpp", "\x1b[5~"},
    {"knp", "\x1b[6~"},
    {"kich1", "\x1b[2~"},
    {"kdch1", "\x1b[3~"},
    {"kcbt", "\x1b[Z"},
    {"kent", "\x1bOM"},
    {"kf1", "\x1bOP"},
    {"kf2", "\x1bOQ"},
    {"kf3", "\x1bOR"},
    {"kf4", "\x1bOS"},
    {"kf5", "\x1b[15~"},
    {"kf6", "\x1b[17~"},
    {"kf7", "\x1b[18~"},
    {"kf8", "\x1b[19~"},
    {"kf9", "\x1b[20~"},
    {"kf10", "\x1b[21~"},
    {"kf11", "\x1b[23~"},
    {"kf12", "\x1b[24~"},
    {"kLFT", "\x1b[1;2D"},
    {"kRIT", "\x1b[1;2C"},
    {"kHOM", "\x1b[1;2H"},
    {"kEND", "\x1b[1;2F"},
    {"kPRV", "\x1b[5;2~"},
    {"kNXT", "\x1b[6;2~"},
    {"kIC", "\x1b[2;2~"},
    {"kDC", "\x1b[3;2~"},
    {"op", "\x1b[39;49m"},
}};

std::optional<std::string> FromTerminfoDatabase(std::string_view name) {
  // ncurses wants a terminated C string, which a string_view need not be, so the name is copied
  // first.
  const std::string key(name);
  char* text = tigetstr(const_cast<char*>(key.c_str()));
  // The return value tells the kinds apart: the pointer -1 means the name is no string capability,
  // null means it is absent. A name is therefore tried as a string, then as a number, then as a
  // flag; "colors" fails the first and comes back from tigetnum as text such as "256".
  if (text == reinterpret_cast<char*>(-1)) {  // not a string capability
    int number = tigetnum(const_cast<char*>(key.c_str()));
    if (number >= 0) return std::to_string(number);
    if (number == -2) {  // not a numeric one either
      return tigetflag(const_cast<char*>(key.c_str())) > 0 ? std::optional<std::string>("1")
                                                           : std::nullopt;
    }
    // What remains is -1, a numeric capability that this entry does not have.
    return std::nullopt;
  }
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace

CapabilityLookup BuiltinXterm() {
  return [](std::string_view name) -> std::optional<std::string> {
    for (const Entry& e : kXterm) {
      if (e.name == name) return std::string(e.value);
    }
    return std::nullopt;
  };
}

CapabilityLookup SystemCapabilities(int fd, bool* loaded) {
  // setupterm is process-wide state: it is done once and shared.
  static std::once_flag once;
  static bool ok = false;
  // Only the first call's fd counts. Later callers share its result, and a set-up that failed is
  // not tried again.
  std::call_once(once, [fd] {
    int error = 0;
    ok = setupterm(nullptr, fd, &error) == 0;  // OK
  });
  if (loaded) *loaded = ok;
  if (!ok) return BuiltinXterm();
  return FromTerminfoDatabase;
}

Terminfo::Terminfo(CapabilityLookup lookup) : lookup_(std::move(lookup)) {}

std::optional<std::string> Terminfo::Lookup(std::string_view name) const {
  if (!lookup_) return std::nullopt;
  return lookup_(name);
}

std::string Terminfo::String(std::string_view name) const {
  std::optional<std::string> text = Lookup(name);
  return text ? StripPadding(*text) : std::string();
}

int Terminfo::Number(std::string_view name) const {
  std::optional<std::string> text = Lookup(name);
  if (!text) return -1;
  int value = -1;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text has to be a number: "256" gives 256, while "25x" stops short of the end and
  // gives -1, as a negative value does.
  if (error != std::errc() || end != text->data() + text->size() || value < 0) return -1;
  return value;
}

bool Terminfo::Flag(std::string_view name) const {
  std::optional<std::string> text = Lookup(name);
  return text && *text == "1";
}

std::string Terminfo::Format(std::string_view name, int p1, int p2) const {
  std::optional<std::string> text = Lookup(name);
  if (!text) return {};
  // The result lies in a buffer of ncurses that a later call may overwrite, so it is copied into a
  // string at once.
  const char* formatted = tiparm(text->c_str(), p1, p2);
  return formatted ? StripPadding(formatted) : std::string();
}

std::string Terminfo::MoveTo(int row, int col) const {
  std::string move = Format("cup", row, col);
  if (!move.empty()) return move;
  // The built-in cup adds the one itself through its %i; here it is added by hand. Row 0, column 4
  // becomes ESC[1;5H either way.
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
}

std::string StripPadding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      size_t close = text.find('>', i + 2);
      if (close != std::string_view::npos) {
        // Only a non-empty run of digits, '.', '*' and '/' counts as padding: "$<5/>" is dropped,
        // while "$<>", "$<a>" and an unclosed "$<5" stay in the text.
        bool padding = close > i + 2;
        for (size_t j = i + 2; j < close; ++j) {
          char c = text[j];
          if (!((c >= '0' && c <= '9') || c == '.' || c == '*' || c == '/')) padding = false;
        }
        if (padding) {
          // i lands on the '>' and the loop's own step moves past it.
          i = close;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace terminal
