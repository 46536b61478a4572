// The buffered line input (INT 21h, 0Ah): the record's capacity, each
// editing key, the echo on the screen and the bells.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/escaped.h"

namespace pc {
namespace {

using namespace sim::keys;

constexpr int kRow = 24;
constexpr int kCol = 8;  // the input starts here, as after the prompt "Suche : "
constexpr Key kTab{0x0F, 0x09};

// An input record: byte 0 the capacity, byte 1 the count, the characters
// and a CR; size bytes in all (0: capacity + 2).
std::vector<uint8_t> Record(uint8_t capacity, const std::optional<std::string>& line = std::nullopt,
                            size_t size = 0) {
  // A smaller explicit size gives a record whose capacity byte promises more than is there. It
  // must be at least 1, or 2 with a line, since those bytes are written without a check.
  std::vector<uint8_t> r(size ? size : capacity + 2u, 0);
  r[0] = capacity;
  if (line) {
    r[1] = static_cast<uint8_t>(line->size());
    for (size_t i = 0; i < line->size() && 2 + i < r.size(); ++i)
      r[2 + i] = static_cast<uint8_t>((*line)[i]);
    // The CR is left out where no byte remains for it: "abcd" fills the six bytes of Record(4),
    // and "abc" the five of an explicit size. Those are the two cases whose count must not pass
    // for a previous line.
    if (2 + line->size() < r.size()) r[2 + line->size()] = 0x0D;
  }
  return r;
}

// Trusts the count byte, so the record must hold at least 2 + r[1] bytes.
std::string LineOf(const std::vector<uint8_t>& r) {
  return std::string(r.begin() + 2, r.begin() + 2 + r[1]);
}

// Reads the row from the input's column and cuts the blanks behind the text. On a blank row
// find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
std::string Echo(const sim::SimPc& sim) {
  std::string row = sim.RowText(kRow).substr(kCol);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

std::vector<Key> Text(const std::string& s) {
  std::vector<Key> keys;
  for (unsigned char c : s) keys.push_back(Char(c));
  return keys;
}

// Lets a table row join typed text and special keys.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LineInput, EditingKeysEchoAndBells) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<Key> keys;  // Enter follows
    std::string line;
    std::string echo;
    int bells;
  };
  // Capacity 4 leaves three characters and the CR, so d and e ring. The five-byte record has three
  // bytes behind its header, two characters and the CR, so c rings. Typed characters also step
  // through the previous line: after H, F3 goes on at the second character of "hallo".
  const Case cases[] = {
      {"typed text", Record(10), Text("abc"), "abc", "abc", 0},
      {"the capacity holds the CR: more rings", Record(4), Text("abcde"), "abc", "abc", 2},
      {"a record shorter than its capacity byte", Record(200, std::nullopt, 5), Text("abc"), "ab",
       "ab", 1},
      {"Backspace takes back a character", Record(10),
       Text("abc") + std::vector{kBackspace} + Text("d"), "abd", "abd", 0},
      {"Backspace on an empty line", Record(10), std::vector{kBackspace} + Text("a"), "a", "a", 0},
      {"Left works as Backspace", Record(10), Text("ab") + std::vector{kLeft}, "a", "a", 0},
      {"Esc starts the line again at its column", Record(10),
       Text("abc") + std::vector{kEsc} + Text("x"), "x", "x", 0},
      {"F1 and Right copy the previous line's next character",
       Record(10, "hallo"),
       {F(1), kRight},
       "ha",
       "ha",
       0},
      {"F3 copies the rest of the previous line", Record(10, "hallo"),
       Text("H") + std::vector{F(3)}, "Hallo", "Hallo", 0},
      {"Del skips a character of the previous line",
       Record(10, "hallo"),
       {kDel, F(3)},
       "allo",
       "allo",
       0},
      {"Esc goes back to the previous line's start", Record(10, "hallo"),
       Text("xy") + std::vector{kEsc, F(3)}, "hallo", "hallo", 0},
      {"F3 past the previous line does nothing",
       Record(10, "ab"),
       {F(3), F(3), F(1)},
       "ab",
       "ab",
       0},
      {"a count that fills the capacity is no previous line", Record(4, "abcd"), {F(3)}, "", "", 0},
      {"a count without its CR is no previous line", Record(4, "abc", 5), {F(3)}, "", "", 0},
      {"control and extended keys are ignored, TAB is kept", Record(10),
       std::vector{Ctrl('a'), kUp, F(5), kF11, kTab} + Text("a"), "\ta", "\ta", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SimPc sim;
    Machine& m = sim.machine();
    // Echo reads from this same column, so the cursor must be here before the input starts.
    m.SetCursor(kRow, kCol);
    for (Key k : c.keys) sim.Type(k);
    sim.Type(kEnter);
    // The input writes into its record, and the table is const.
    std::vector<uint8_t> record = c.record;
    m.BufferedInput(record);
    // Ignored keys and those that rang must be taken from the queue too.
    EXPECT_EQ(sim.KeysLeft(), 0u);
    EXPECT_EQ(test::Escaped(LineOf(record)), test::Escaped(c.line));
    // The CR stands right behind the counted characters and is not counted itself.
    EXPECT_EQ(record[2 + record[1]], 0x0D);
    EXPECT_EQ(test::Escaped(Echo(sim)), test::Escaped(c.echo));
    EXPECT_EQ(m.BellCount(), c.bells);
    EXPECT_EQ(m.CursorRow(), kRow);
    EXPECT_EQ(m.CursorCol(), 0);  // Enter echoes a return
  }
}

TEST(LineInput, TheLineTypedIsThePreviousLineOfTheNextInput) {
  sim::SimPc sim;
  std::vector<uint8_t> record = Record(20);
  sim.TypeText("Suchtext\r");
  sim.machine().BufferedInput(record);
  // The record goes back in as the first input left it, so F3 finds the count, the characters and
  // the CR of "Suchtext".
  sim.Type({F(3), kEnter});
  sim.machine().BufferedInput(record);
  EXPECT_EQ(LineOf(record), "Suchtext");
}

TEST(LineInput, NoRoomReadsNoKey) {
  // Capacity 0 has no room even for the CR, and the one-byte record lacks its count byte. No Enter
  // is queued, as the call must return without reading.
  for (std::vector<uint8_t> record : {Record(0), std::vector<uint8_t>{5}}) {
    sim::SimPc sim;
    sim.Type(Char('a'));
    const std::vector<uint8_t> before = record;
    sim.machine().BufferedInput(record);
    EXPECT_EQ(sim.KeysLeft(), 1u);
    EXPECT_EQ(record, before);
  }
}

TEST(LineInput, CtrlCEchoesAndEndsTheProgram) {
  sim::SimPc sim;
  sim.machine().SetCursor(kRow, kCol);
  std::vector<uint8_t> record = Record(10, "alt");
  const std::vector<uint8_t> before = record;
  sim.Type({Char('a'), Char('b'), kCtrlC, Char('c')});
  EXPECT_THROW(sim.machine().BufferedInput(record), ProgramBreak);
  EXPECT_EQ(Echo(sim), "ab^C");
  // The a and b were echoed but never reached the record.
  EXPECT_EQ(record, before);
  // The c behind Ctrl-C stays queued.
  EXPECT_EQ(sim.KeysLeft(), 1u);
}

}  // namespace
}  // namespace pc
