// Terminal input bytes to PC keys.
//
// The decoder is fed the bytes the terminal sends, each batch with the time
// it arrived, and gives the keys a PC keyboard would give for the same keys
// (scan code of the US key position, character code as the BIOS extended
// read gives it). It knows
//   - the terminal's own key strings from its description,
//   - the CSI and SS3 forms of the cursor and function keys (ESC [ A and
//     ESC O A, ESC [ 5 ~, ESC [ 1 1 ~, ESC O P, ...), whatever the keypad
//     mode; the xterm forms with a modifier parameter (ESC [ 1 ; 5 A,
//     ESC [ 5 ; 3 ~, ESC [ 1 ; 2 P), decoded by arithmetic; the rxvt
//     suffixes ^ $ @ and the Linux console's ESC [ [ A for F1 to F5,
//   - ESC before a key as the Alt prefix,
//   - a lone ESC as the Esc key, once kEscTimeoutMs pass without more bytes,
//   - UTF-8 (or, where the locale is not UTF-8, Latin-1) for characters
//     beyond ASCII, which become their code page 437 byte with scan code 0;
//     in UTF-8, a high byte that begins no valid sequence is an 8-bit meta
//     character: the key of its low seven bits with Alt (0xF4 is Alt-t).
// A terminal sends one byte for Enter and Ctrl-M, Tab and Ctrl-I, Backspace
// and Ctrl-H: those bytes are Enter, Tab and Backspace (0x7F too). Other
// control bytes are the Ctrl-letter keys. An escape sequence that the
// decoder does not know, or a malformed one, is dropped whole; so is a
// combination for which the BIOS has no key word.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/cell.h"

namespace terminal {

class Terminfo;

inline constexpr int64_t kEscTimeoutMs = 50;

class KeyDecoder {
 public:
  explicit KeyDecoder(bool utf8 = true);
  // Also knows the key strings of the terminal's description.
  KeyDecoder(const Terminfo& terminfo, bool utf8);

  // The bytes that arrived at now_ms (any monotonic clock in milliseconds).
  void Feed(std::string_view bytes, int64_t now_ms);
  // Time has passed without input: resolves a pending lone Esc (and drops
  // the rest of an unfinished sequence) once kEscTimeoutMs have passed
  // since the last bytes arrived.
  void Timeout(int64_t now_ms);
  // Mouse reports in the SGR form (ESC [ < b ; x ; y M, or m on release),
  // which a terminal sends once asked to: with the wheel on, a notch up or
  // down is three Up or Down keys (with the modifiers the report carries);
  // every other report, and every report with the wheel off, is dropped.
  void SetWheel(bool on) { wheel_ = on; }
  // When Timeout has something to do; nothing while no bytes wait.
  std::optional<int64_t> Deadline() const;

  // The next decoded key, oldest first.
  std::optional<pc::Key> Next();
  bool HasKey() const { return !keys_.empty(); }

  // A sequence of the terminal's that stands for a key position with
  // modifiers (bits of Modifier). Sequences bound here win over the
  // built-in decoding.
  void Bind(std::string_view sequence, uint8_t position, int modifiers = 0);

 private:
  enum class Kind { kKey, kDrop, kIncomplete };
  struct Parsed {
    Kind kind = Kind::kDrop;
    size_t length = 0;  // bytes taken
    pc::Key key{};      // for kKey
    int repeat = 1;     // times the key comes (a wheel notch: three)
  };
  struct Binding {
    std::string sequence;
    uint8_t position;
    int modifiers;
  };

  void Decode();
  void ResolvePending();
  Parsed Parse(std::string_view s) const;
  Parsed ParseEscape(std::string_view s) const;
  Parsed ParseCsi(std::string_view s) const;
  Parsed ParseSs3(std::string_view s) const;
  Parsed ParseUtf8(std::string_view s) const;
  Parsed Meta(uint8_t b) const;
  Parsed ParseMouse(std::string_view s, size_t length) const;
  bool wheel_ = false;
  std::optional<Binding> MatchBinding(std::string_view s, bool* partial) const;

  bool utf8_;
  std::vector<Binding> bindings_;
  std::string pending_;
  int64_t last_ms_ = 0;
  std::deque<pc::Key> keys_;
};

// The key position and modifiers of a single byte typed on its own: a
// printable ASCII character, a control byte, DEL. Nothing for ESC and for
// bytes of 0x80 and more.
struct BytePosition {
  uint8_t position;
  int modifiers;
};
std::optional<BytePosition> PositionOfByte(uint8_t byte);

}  // namespace terminal
