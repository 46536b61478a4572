// The Windows console's cells and keys (platform/windows/console_map.h),
// checked on the host: the mapping has no Windows header.
#include "platform/windows/console_map.h"

#include <gtest/gtest.h>

#include "platform/pc/keyboard.h"

namespace {

using win::ConsoleCell;

TEST(ConsoleMapTest, CellsKeepTheAttributeAndShowTheGlyph) {
  struct Case {
    pc::Cell cell;
    bool blink, off;
    ConsoleCell shown;
  } cases[] = {
      {{'A', 0x1F}, true, false, {u'A', 0x1F}},
      {{0xB3, 0x70}, true, false, {u'\u2502', 0x70}},
      {{0x00, 0x07}, true, false, {u' ', 0x07}},
      {{0xE1, 0x4E}, false, false, {u'\u00DF', 0x4E}},
      // bit 7 blinking: the background without it, the dark phase in it
      {{'A', 0xF1}, true, false, {u'A', 0x71}},
      {{'A', 0xF1}, true, true, {u'A', 0x77}},
      {{'A', 0x9E}, true, true, {u'A', 0x11}},
      // bit 7 a bright background: as it is, in either phase
      {{'A', 0xF1}, false, false, {u'A', 0xF1}},
      {{'A', 0xF1}, false, true, {u'A', 0xF1}},
      {{'A', 0x71}, true, true, {u'A', 0x71}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::ShownCell(c.cell, c.blink, c.off), c.shown)
        << std::hex << int(c.cell.ch) << "/" << int(c.cell.attr) << " blink " << c.blink << " off "
        << c.off;
  }
}

TEST(ConsoleMapTest, BlinksOnlyWithBlinkingOnAndABlinkingCell) {
  std::vector<pc::Cell> cells(4, pc::Cell{'x', 0x07});
  pc::Frame frame{cells, 2, 2};
  EXPECT_FALSE(win::Blinks(frame));
  cells[3].attr = 0x87;
  EXPECT_TRUE(win::Blinks(frame));
  frame.blink = false;
  EXPECT_FALSE(win::Blinks(frame));
}

// Events as a console gives them for keys typed on a keyboard.
TEST(ConsoleMapTest, ConsoleEventsGiveTheBiosWords) {
  using namespace win;
  struct Case {
    const char* key;
    uint8_t scan;
    char16_t ch;
    uint32_t state;
    std::optional<pc::Key> word;
  } cases[] = {
      {"F5", 0x3F, 0, 0, pc::Key{0x3F, 0x00}},
      {"grey Down", 0x50, 0, kEnhancedKey, pc::Key{0x50, 0xE0}},
      {"keypad Down", 0x50, 0, 0, pc::Key{0x50, 0x00}},
      {"keypad 2", 0x50, u'2', 0, pc::Key{0x50, '2'}},
      {"a", 0x1E, u'a', 0, pc::Key{0x1E, 'a'}},
      {"Shift-a", 0x1E, u'A', kShiftPressed, pc::Key{0x1E, 'A'}},
      {"Alt-t", 0x14, u't', kLeftAltPressed, pc::Key{0x14, 0x00}},
      {"Ctrl-c", 0x2E, 0x03, kRightCtrlPressed, pc::Key{0x2E, 0x03}},
      {"Ctrl-PgDn", 0x51, 0, kLeftCtrlPressed | kEnhancedKey, pc::Key{0x76, 0x00}},
      {"Shift-F1", 0x3B, 0, kShiftPressed, pc::Key{0x54, 0x00}},
      {"Esc", 0x01, 0x1B, 0, pc::Key{0x01, 0x1B}},
      {"keypad Enter", 0x1C, u'\r', kEnhancedKey, pc::Key{0xE0, 0x0D}},
      {"German sharp s", 0x0C, u'\u00DF', 0, pc::Key{0x0C, 0xE1}},
      {"AltGr-q: @", 0x10, u'@', kRightAltPressed | kLeftCtrlPressed, pc::Key{0x10, '@'}},
      {"Shift alone", 0x2A, 0, kShiftPressed, std::nullopt},
      {"a character code page 437 lacks", 0x12, u'\u20AC', 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromConsole(c.scan, c.ch, c.state), c.word) << c.key;
  }
}

// Every word of the key table, typed as a console types it, reads back as
// itself: the test driver's keys are the keys the viewer is given.
TEST(ConsoleMapTest, EveryKeyTableWordRoundTrips) {
  int words = 0;
  for (const pc::KeyWords& row : pc::kKeyTable) {
    for (uint16_t word : {row.plain, row.shift, row.ctrl, row.alt}) {
      if (word == 0) continue;
      const pc::Key key{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
      const win::ConsoleKeyEvent e = win::ConsoleEventFor(key);
      EXPECT_EQ(win::KeyFromConsole(e.scan, e.ch, e.state), key) << std::hex << word;
      ++words;
    }
  }
  EXPECT_GT(words, 200);  // the table was walked
  // A character of no key position, as typed with Alt and the keypad.
  const win::ConsoleKeyEvent e = win::ConsoleEventFor(pc::Key{0, 0xE1});
  EXPECT_EQ(win::KeyFromConsole(e.scan, e.ch, e.state), (pc::Key{0, 0xE1}));
}

}  // namespace
