#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/terminal/terminfo.h"
#include "tests/support/escaped.h"

namespace terminal {
namespace {

using test::Escaped;

std::vector<pc::Key> Drain(KeyDecoder& d) {
  std::vector<pc::Key> keys;
  while (std::optional<pc::Key> k = d.Next()) keys.push_back(*k);
  return keys;
}

// Feeds the bytes at once and lets the Esc timeout pass.
std::vector<pc::Key> DecodeAll(KeyDecoder& d, std::string_view bytes) {
  d.Feed(bytes, 1000);
  d.Timeout(1000 + kEscTimeoutMs);
  return Drain(d);
}

std::string Show(const std::vector<pc::Key>& keys) {
  std::string s;
  char buf[16];
  for (pc::Key k : keys) {
    std::snprintf(buf, sizeof buf, "%s%02X:%02X", s.empty() ? "" : " ", k.scan, k.ch);
    s += buf;
  }
  return s.empty() ? "(none)" : s;
}

struct Case {
  std::string bytes;
  std::vector<pc::Key> keys;
};

void Check(KeyDecoder& d, const Case& c, const char* decoder_name) {
  std::vector<pc::Key> got = DecodeAll(d, c.bytes);
  EXPECT_EQ(Show(got), Show(c.keys)) << decoder_name << " input \"" << Escaped(c.bytes) << "\"";
}

// Every case runs through a decoder that knows the xterm description and
// through one that knows no description at all.
void CheckAll(const std::vector<Case>& cases) {
  Terminfo xterm(BuiltinXterm());
  for (const Case& c : cases) {
    KeyDecoder bare(true);
    Check(bare, c, "bare");
    KeyDecoder described(xterm, true);
    Check(described, c, "xterm");
  }
}

TEST(KeyDecoder, LettersDigitsAndPunctuationByKeyPosition) {
  CheckAll({
      {"q", {{0x10, 'q'}}},
      {"w", {{0x11, 'w'}}},
      {"p", {{0x19, 'p'}}},
      {"a", {{0x1E, 'a'}}},
      {"s", {{0x1F, 's'}}},
      {"l", {{0x26, 'l'}}},
      {"z", {{0x2C, 'z'}}},
      {"m", {{0x32, 'm'}}},
      {"Q", {{0x10, 'Q'}}},
      {"S", {{0x1F, 'S'}}},
      {"M", {{0x32, 'M'}}},
      {"1", {{0x02, '1'}}},
      {"9", {{0x0A, '9'}}},
      {"0", {{0x0B, '0'}}},
      {"!", {{0x02, '!'}}},
      {"@", {{0x03, '@'}}},
      {"*", {{0x09, '*'}}},
      {"-", {{0x0C, '-'}}},
      {"+", {{0x0D, '+'}}},
      {"[", {{0x1A, '['}}},
      {"~", {{0x29, '~'}}},
      {"/", {{0x35, '/'}}},
      {"?", {{0x35, '?'}}},
      {" ", {{0x39, 0x20}}},
      {"ab", {{0x1E, 'a'}, {0x30, 'b'}}},
  });
}

TEST(KeyDecoder, ControlBytes) {
  CheckAll({
      {"\r", {{0x1C, 0x0D}}},                  // Enter (and Ctrl-M)
      {"\t", {{0x0F, 0x09}}},                  // Tab (and Ctrl-I)
      {"\x7f", {{0x0E, 0x08}}},                // Backspace
      {"\x08", {{0x0E, 0x08}}},                // Backspace (and Ctrl-H)
      {"\x03", {{0x2E, 0x03}}},                // Ctrl-C
      {"\x13", {{0x1F, 0x13}}},                // Ctrl-S
      {"\x1a", {{0x2C, 0x1A}}},                // Ctrl-Z
      {"\x11", {{0x10, 0x11}}},                // Ctrl-Q
      {"\x01", {{0x1E, 0x01}}},                // Ctrl-A
      {"\x0a", {{0x24, 0x0A}}},                // Ctrl-J
      {"\x14", {{0x14, 0x14}}},                // Ctrl-T
      {std::string(1, '\0'), {{0x03, 0x00}}},  // Ctrl-2 (Ctrl-@)
      {"\x1c", {{0x2B, 0x1C}}},                // Ctrl-Backslash
      {"\x1d", {{0x1B, 0x1D}}},                // Ctrl-]
      {"\x1e", {{0x07, 0x1E}}},                // Ctrl-6
      {"\x1f", {{0x0C, 0x1F}}},                // Ctrl-minus
  });
}

TEST(KeyDecoder, AltPrefix) {
  CheckAll({
      {"\x1bs", {{0x1F, 0x00}}},
      {"\x1bS", {{0x1F, 0x00}}},
      {"\x1bm", {{0x32, 0x00}}},
      {"\x1bq", {{0x10, 0x00}}},
      {"\x1b"
       "1",
       {{0x78, 0x00}}},
      {"\x1b"
       "0",
       {{0x81, 0x00}}},
      {"\x1b\r", {{0x1C, 0x00}}},
      {"\x1b\x7f", {{0x0E, 0x00}}},
      {"\x1b\t", {{0xA5, 0x00}}},
      {"\x1b\x14", {{0x14, 0x00}}},    // Alt with Ctrl-T: Alt wins
      {"\x1b\x1b", {{0x01, 0x00}}},    // Alt-Esc
      {"\x1b\x1b[A", {{0x98, 0x00}}},  // Alt-Up, the older rxvt way
      {"\x1b[", {{0x1A, 0x00}}},       // Alt-[ once nothing follows
      {"\x1bO", {{0x18, 0x00}}},       // Alt-O once nothing follows
      {"\x1b"
       ",",
       {{0x33, 0x00}}},
  });
}

TEST(KeyDecoder, CursorBlockInCsiAndSs3Forms) {
  CheckAll({
      {"\x1b[A", {{0x48, 0xE0}}},  {"\x1bOA", {{0x48, 0xE0}}},  {"\x1b[B", {{0x50, 0xE0}}},
      {"\x1bOB", {{0x50, 0xE0}}},  {"\x1b[C", {{0x4D, 0xE0}}},  {"\x1bOC", {{0x4D, 0xE0}}},
      {"\x1b[D", {{0x4B, 0xE0}}},  {"\x1bOD", {{0x4B, 0xE0}}},  {"\x1b[H", {{0x47, 0xE0}}},
      {"\x1bOH", {{0x47, 0xE0}}},  {"\x1b[F", {{0x4F, 0xE0}}},  {"\x1bOF", {{0x4F, 0xE0}}},
      {"\x1b[1~", {{0x47, 0xE0}}}, {"\x1b[7~", {{0x47, 0xE0}}}, {"\x1b[4~", {{0x4F, 0xE0}}},
      {"\x1b[8~", {{0x4F, 0xE0}}}, {"\x1b[5~", {{0x49, 0xE0}}}, {"\x1b[6~", {{0x51, 0xE0}}},
      {"\x1b[2~", {{0x52, 0xE0}}}, {"\x1b[3~", {{0x53, 0xE0}}},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  CheckAll({
      {"\x1bOP", {{0x3B, 0}}},
      {"\x1bOQ", {{0x3C, 0}}},
      {"\x1bOR", {{0x3D, 0}}},
      {"\x1bOS", {{0x3E, 0}}},
      {"\x1b[11~", {{0x3B, 0}}},
      {"\x1b[12~", {{0x3C, 0}}},
      {"\x1b[13~", {{0x3D, 0}}},
      {"\x1b[14~", {{0x3E, 0}}},
      {"\x1b[15~", {{0x3F, 0}}},
      {"\x1b[17~", {{0x40, 0}}},
      {"\x1b[18~", {{0x41, 0}}},
      {"\x1b[19~", {{0x42, 0}}},
      {"\x1b[20~", {{0x43, 0}}},
      {"\x1b[21~", {{0x44, 0}}},
      {"\x1b[23~", {{0x85, 0}}},
      {"\x1b[24~", {{0x86, 0}}},
      {"\x1b[[A", {{0x3B, 0}}},
      {"\x1b[[E", {{0x3F, 0}}},  // Linux console
  });
}

TEST(KeyDecoder, ModifiedFunctionKeysByArithmetic) {
  CheckAll({
      {"\x1b[1;2P", {{0x54, 0}}},
      {"\x1b[1;2S", {{0x57, 0}}},
      {"\x1b[15;2~", {{0x58, 0}}},
      {"\x1b[21;2~", {{0x5D, 0}}},
      {"\x1b[1;5P", {{0x5E, 0}}},
      {"\x1b[21;5~", {{0x67, 0}}},
      {"\x1b[1;3P", {{0x68, 0}}},
      {"\x1b[21;3~", {{0x71, 0}}},
      {"\x1b[23;2~", {{0x87, 0}}},
      {"\x1b[24;2~", {{0x88, 0}}},
      {"\x1b[23;5~", {{0x89, 0}}},
      {"\x1b[24;5~", {{0x8A, 0}}},
      {"\x1b[23;3~", {{0x8B, 0}}},
      {"\x1b[24;3~", {{0x8C, 0}}},
      {"\x1b[1;6P", {{0x5E, 0}}},  // Ctrl-Shift: Ctrl wins
      {"\x1b[1;7P", {{0x68, 0}}},  // Ctrl-Alt: Alt wins
      {"\x1b[1;9P", {{0x68, 0}}},  // Meta counts as Alt
  });
}

TEST(KeyDecoder, ModifiedCursorKeys) {
  CheckAll({
      // Ctrl
      {"\x1b[1;5D", {{0x73, 0}}},
      {"\x1b[1;5C", {{0x74, 0}}},
      {"\x1b[1;5F", {{0x75, 0}}},
      {"\x1b[6;5~", {{0x76, 0}}},
      {"\x1b[1;5H", {{0x77, 0}}},
      {"\x1b[5;5~", {{0x84, 0}}},
      {"\x1b[1;5A", {{0x8D, 0}}},
      {"\x1b[1;5B", {{0x91, 0}}},
      {"\x1b[2;5~", {{0x92, 0}}},
      {"\x1b[3;5~", {{0x93, 0}}},
      // Alt
      {"\x1b[1;3H", {{0x97, 0}}},
      {"\x1b[1;3A", {{0x98, 0}}},
      {"\x1b[5;3~", {{0x99, 0}}},
      {"\x1b[1;3D", {{0x9B, 0}}},
      {"\x1b[1;3C", {{0x9D, 0}}},
      {"\x1b[1;3F", {{0x9F, 0}}},
      {"\x1b[1;3B", {{0xA0, 0}}},
      {"\x1b[6;3~", {{0xA1, 0}}},
      {"\x1b[2;3~", {{0xA2, 0}}},
      {"\x1b[3;3~", {{0xA3, 0}}},
      // Shift: as the plain keys
      {"\x1b[1;2A", {{0x48, 0xE0}}},
      {"\x1b[1;2D", {{0x4B, 0xE0}}},
      {"\x1b[5;2~", {{0x49, 0xE0}}},
      {"\x1b[a", {{0x48, 0xE0}}},   // rxvt Shift-Up
      {"\x1bOa", {{0x8D, 0}}},      // rxvt Ctrl-Up
      {"\x1b[5^", {{0x84, 0}}},     // rxvt Ctrl-PgUp
      {"\x1b[3$", {{0x53, 0xE0}}},  // rxvt Shift-Del
      {"\x1bO5A", {{0x8D, 0}}},     // SS3 with a modifier
      {"\x1b[Z", {{0x0F, 0x00}}},   // Shift-Tab
  });
}

TEST(KeyDecoder, UnknownAndMalformedSequencesAreDroppedWhole) {
  CheckAll({
      {"\x1b[99~", {}},
      {"\x1b[1;5X", {}},
      {"\x1b[?1;2c", {}},  // a device attribute report
      {"\x1b[200~", {}},   // bracketed paste start
      {"\x1b[I", {}},      // focus in
      {"\x1b[1;2;3A", {}},
      {"\x1b[E", {}},  // keypad 5: no PC key word
      {"\x1b[99~x", {{0x2D, 'x'}}},
      {"a\x1b[1;5Xb", {{0x1E, 'a'}, {0x30, 'b'}}},
      {"\x1b[12\x03", {{0x2E, 0x03}}},  // broken off by a control byte
      {"\x1b[" + std::string(40, '1'), {}},
      {"\x1b[" + std::string(40, '1') + "A" + "q", {{0x10, 'q'}}},
  });
}

TEST(KeyDecoder, Utf8BecomesCodePage437WithScanCodeZero) {
  CheckAll({
      {"\xC3\xA4", {{0, 0x84}}},      // ä
      {"\xC3\xA9", {{0, 0x82}}},      // é
      {"\xC3\x9F", {{0, 0xE1}}},      // ß
      {"\xE2\x94\x80", {{0, 0xC4}}},  // box drawing ─
      {"\xE2\x82\xAC", {}},           // € is not in code page 437
      {"\xF0\x9F\x98\x80", {}},       // an emoji neither
      {"\xE0\x80\x80", {}},           // overlong
      {"x\xC3\x84y", {{0x2D, 'x'}, {0, 0x8E}, {0x15, 'y'}}},
  });
}

// A high byte that begins no UTF-8 sequence is an 8-bit meta character:
// Alt with the key of its low seven bits, as ESC before that key gives.
TEST(KeyDecoder, EightBitMetaIsAlt) {
  CheckAll({
      {"\xF4", {{0x14, 0x00}}},                // Alt-t, alone: cut short at the silence
      {"\xF4q", {{0x14, 0x00}, {0x10, 'q'}}},  // Alt-t, then q
      {"\xC3", {{0x2E, 0x00}}},                // Alt-C (0xC3 would begin a sequence)
      {"\xC3q", {{0x2E, 0x00}, {0x10, 'q'}}},
      {"\xED", {{0x32, 0x00}}},  // Alt-m
      {"\xF3", {{0x1F, 0x00}}},  // Alt-s
      {"\xB1", {{0x78, 0x00}}},  // Alt-1 (a lone continuation byte)
      {"\xFF"
       "q",
       {{0x0E, 0x00}, {0x10, 'q'}}},  // Alt-Backspace (0x7F)
      {"\xC3\xB4", {{0, 0x93}}},      // a typed "ô" stays a character
      {"\x80", {{0x79, 0x00}}},       // Alt with NUL (Ctrl-2): Alt-2, as ESC NUL gives
  });
  KeyDecoder latin1(false);
  EXPECT_EQ(Show(DecodeAll(latin1, "\xF4")), Show({{0, 0x93}}));  // Latin-1: "ô" is a character
}

// SGR mouse reports: dropped whole, unless the wheel is on; then a notch is
// three Up or Down keys and every other report is dropped whole.
TEST(KeyDecoder, MouseWheel) {
  const pc::Key up{0x48, 0xE0}, down{0x50, 0xE0};
  struct WheelCase {
    std::string bytes;
    std::vector<pc::Key> off, on;
  };
  const std::vector<WheelCase> cases = {
      {"\x1b[<64;10;5M", {}, {up, up, up}},
      {"\x1b[<65;1;1M", {}, {down, down, down}},
      {"\x1b[<65;200;100Mq", {{0x10, 'q'}}, {down, down, down, {0x10, 'q'}}},
      {"\x1b[<0;10;5M\x1b[<0;10;5m", {}, {}},  // a click and its release
      {"\x1b[<32;10;5M", {}, {}},              // a drag
      {"\x1b[<35;10;5M", {}, {}},              // a move
      {"\x1b[<64;10;5m", {}, {}},              // no notch ends with m
      {"\x1b[<64;10M", {}, {}},                // malformed
  };
  for (const WheelCase& c : cases) {
    KeyDecoder off(true);
    EXPECT_EQ(Show(DecodeAll(off, c.bytes)), Show(c.off)) << "off: " << Escaped(c.bytes);
    KeyDecoder on(true);
    on.SetWheel(true);
    EXPECT_EQ(Show(DecodeAll(on, c.bytes)), Show(c.on)) << "on: " << Escaped(c.bytes);
  }
}

TEST(KeyDecoder, Latin1WhereTheLocaleIsNotUtf8) {
  KeyDecoder d(false);
  EXPECT_EQ(Show(DecodeAll(d, "\xE4")), Show({{0, 0x84}}));
  EXPECT_EQ(Show(DecodeAll(d,
                           "\x9B"
                           "A")),
            Show({{0x1E, 'A'}}));  // C1 CSI is no key
}

TEST(KeyDecoder, LoneEscAfterSilence) {
  KeyDecoder d;
  d.Feed("\x1b", 100);
  EXPECT_FALSE(d.HasKey());
  ASSERT_TRUE(d.Deadline().has_value());
  EXPECT_EQ(*d.Deadline(), 100 + kEscTimeoutMs);
  d.Timeout(100 + kEscTimeoutMs - 1);
  EXPECT_FALSE(d.HasKey());
  d.Timeout(100 + kEscTimeoutMs);
  EXPECT_EQ(Show(Drain(d)), Show({{0x01, 0x1B}}));
  EXPECT_FALSE(d.Deadline().has_value());
}

TEST(KeyDecoder, SplitFeedsJoinWithinTheTimeout) {
  KeyDecoder d;
  const std::string bytes = "\x1b[1;5A";
  int64_t t = 0;
  for (char c : bytes) {
    EXPECT_FALSE(d.HasKey());
    d.Feed(std::string_view(&c, 1), t += 10);
  }
  EXPECT_EQ(Show(Drain(d)), Show({{0x8D, 0}}));

  d.Feed("\xE2", t += 10);
  d.Feed("\x94", t += 10);
  EXPECT_FALSE(d.HasKey());
  d.Feed("\x80", t += 10);
  EXPECT_EQ(Show(Drain(d)), Show({{0, 0xC4}}));
}

TEST(KeyDecoder, BytesAfterTheTimeoutStartAfresh) {
  KeyDecoder d;
  d.Feed("\x1b", 0);
  d.Feed("[A", kEscTimeoutMs + 10);  // too late: an Esc, then the two characters
  EXPECT_EQ(Show(Drain(d)), Show({{0x01, 0x1B}, {0x1A, '['}, {0x1E, 'A'}}));
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAtTheTimeout) {
  KeyDecoder d;
  d.Feed("\x1b[1;5", 0);
  d.Timeout(kEscTimeoutMs);
  EXPECT_FALSE(d.HasKey());
  EXPECT_FALSE(d.Deadline().has_value());
  d.Feed("x", kEscTimeoutMs + 1);
  EXPECT_EQ(Show(Drain(d)), Show({{0x2D, 'x'}}));
}

Terminfo Describing(std::vector<std::pair<std::string, std::string>> caps) {
  return Terminfo([caps](std::string_view name) -> std::optional<std::string> {
    for (const auto& [n, v] : caps) {
      if (n == name) return v;
    }
    return std::nullopt;
  });
}

TEST(KeyDecoder, TerminalKeyStringsWinAndSingleBytesAreLeftAlone) {
  Terminfo odd = Describing({{"kf1", "\x1b[[Z"}, {"kdch1", "\x7f"}, {"khome", "\x1b[9~"}});
  KeyDecoder d(odd, true);
  EXPECT_EQ(Show(DecodeAll(d, "\x1b[[Z")), Show({{0x3B, 0}}));
  EXPECT_EQ(Show(DecodeAll(d, "\x1b[9~")), Show({{0x47, 0xE0}}));
  EXPECT_EQ(Show(DecodeAll(d, "\x7f")), Show({{0x0E, 0x08}}));  // still Backspace
}

TEST(KeyDecoder, PositionOfByteCoversEveryAsciiByteButEsc) {
  for (int b = 0; b < 0x80; ++b) {
    std::optional<BytePosition> p = PositionOfByte(static_cast<uint8_t>(b));
    if (b == 0x1B) {
      EXPECT_FALSE(p.has_value());
      continue;
    }
    ASSERT_TRUE(p.has_value()) << "byte " << b;
    pc::Key k = pc::KeyAt(p->position, p->modifiers);
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(k.ch, b) << "byte " << b;
    }
    EXPECT_NE(k.scan, 0) << "byte " << b;
  }
}

}  // namespace
}  // namespace terminal
