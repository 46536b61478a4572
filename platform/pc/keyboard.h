// The PC keyboard as the BIOS extended read (INT 16h, 10h) reports it: for
// every key position (scan code) the word it gives plain, with Shift, with
// Ctrl and with Alt, high byte the scan code, low byte the character code.
// A word of 0 means the BIOS gives nothing for that combination. The layout
// is the US one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc/cell.h"

namespace pc {

// Modifier bits.
enum Modifier : int {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
};

struct KeyWords {
  uint16_t plain;
  uint16_t shift;
  uint16_t ctrl;
  uint16_t alt;
};

// Key positions (scan codes) by name.
namespace scan {
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kDigit2 = 0x03;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kQ = 0x10;
inline constexpr uint8_t kW = 0x11;
inline constexpr uint8_t kE = 0x12;
inline constexpr uint8_t kT = 0x14;
inline constexpr uint8_t kY = 0x15;
inline constexpr uint8_t kU = 0x16;
inline constexpr uint8_t kI = 0x17;
inline constexpr uint8_t kP = 0x19;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kS = 0x1F;
inline constexpr uint8_t kD = 0x20;
inline constexpr uint8_t kF = 0x21;
inline constexpr uint8_t kG = 0x22;
inline constexpr uint8_t kH = 0x23;
inline constexpr uint8_t kJ = 0x24;
inline constexpr uint8_t kK = 0x25;
inline constexpr uint8_t kL = 0x26;
inline constexpr uint8_t kZ = 0x2C;
inline constexpr uint8_t kC = 0x2E;
inline constexpr uint8_t kB = 0x30;
inline constexpr uint8_t kN = 0x31;
inline constexpr uint8_t kM = 0x32;
inline constexpr uint8_t kComma = 0x33;   // , <
inline constexpr uint8_t kPeriod = 0x34;  // . >
inline constexpr uint8_t kSlash = 0x35;   // / ?
inline constexpr uint8_t kKeypadStar = 0x37;
inline constexpr uint8_t kSpace = 0x39;
inline constexpr uint8_t kF1 = 0x3B;  // F1 to F10 follow in order
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPgUp = 0x49;
inline constexpr uint8_t kKeypadMinus = 0x4A;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kKeypad5 = 0x4C;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kKeypadPlus = 0x4E;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPgDn = 0x51;
inline constexpr uint8_t kIns = 0x52;
inline constexpr uint8_t kDel = 0x53;
inline constexpr uint8_t kF11 = 0x57;
inline constexpr uint8_t kF12 = 0x58;
inline constexpr uint8_t kKeypadSlash = 0xE0;  // the keypad's "/" comes with scan code E0h
}  // namespace scan

// Character codes by name.
namespace chr {
inline constexpr uint8_t kExtended = 0x00;  // a key without a character: its scan code tells it
inline constexpr uint8_t kCtrlC = 0x03;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kGrey = 0xE0;  // a grey cursor or editing key, by its scan code
}  // namespace chr

// clang-format off
inline constexpr std::array<KeyWords, 0x59> kKeyTable = {{
    //  plain   shift   ctrl    alt
    {0x0000, 0x0000, 0x0000, 0x0000},  // 00 (none)
    {0x011B, 0x011B, 0x011B, 0x0100},  // 01 Esc
    {0x0231, 0x0221, 0x0000, 0x7800},  // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},  // 03 2 @
    {0x0433, 0x0423, 0x0000, 0x7A00},  // 04 3 #
    {0x0534, 0x0524, 0x0000, 0x7B00},  // 05 4 $
    {0x0635, 0x0625, 0x0000, 0x7C00},  // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},  // 07 6 ^
    {0x0837, 0x0826, 0x0000, 0x7E00},  // 08 7 &
    {0x0938, 0x092A, 0x0000, 0x7F00},  // 09 8 *
    {0x0A39, 0x0A28, 0x0000, 0x8000},  // 0A 9 (
    {0x0B30, 0x0B29, 0x0000, 0x8100},  // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},  // 0C - _
    {0x0D3D, 0x0D2B, 0x0000, 0x8300},  // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00},  // 0E Backspace
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000},  // 10 Q
    {0x1177, 0x1157, 0x1117, 0x1100},  // 11 W
    {0x1265, 0x1245, 0x1205, 0x1200},  // 12 E
    {0x1372, 0x1352, 0x1312, 0x1300},  // 13 R
    {0x1474, 0x1454, 0x1414, 0x1400},  // 14 T
    {0x1579, 0x1559, 0x1519, 0x1500},  // 15 Y
    {0x1675, 0x1655, 0x1615, 0x1600},  // 16 U
    {0x1769, 0x1749, 0x1709, 0x1700},  // 17 I
    {0x186F, 0x184F, 0x180F, 0x1800},  // 18 O
    {0x1970, 0x1950, 0x1910, 0x1900},  // 19 P
    {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},  // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},  // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // 1C Enter
    {0x0000, 0x0000, 0x0000, 0x0000},  // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},  // 1E A
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},  // 1F S
    {0x2064, 0x2044, 0x2004, 0x2000},  // 20 D
    {0x2166, 0x2146, 0x2106, 0x2100},  // 21 F
    {0x2267, 0x2247, 0x2207, 0x2200},  // 22 G
    {0x2368, 0x2348, 0x2308, 0x2300},  // 23 H
    {0x246A, 0x244A, 0x240A, 0x2400},  // 24 J
    {0x256B, 0x254B, 0x250B, 0x2500},  // 25 K
    {0x266C, 0x264C, 0x260C, 0x2600},  // 26 L
    {0x273B, 0x273A, 0x0000, 0x2700},  // 27 ; :
    {0x2827, 0x2822, 0x0000, 0x2800},  // 28 ' "
    {0x2960, 0x297E, 0x0000, 0x2900},  // 29 ` ~
    {0x0000, 0x0000, 0x0000, 0x0000},  // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},  // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},  // 2C Z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},  // 2D X
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},  // 2E C
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},  // 2F V
    {0x3062, 0x3042, 0x3002, 0x3000},  // 30 B
    {0x316E, 0x314E, 0x310E, 0x3100},  // 31 N
    {0x326D, 0x324D, 0x320D, 0x3200},  // 32 M
    {0x332C, 0x333C, 0x0000, 0x3300},  // 33 , <
    {0x342E, 0x343E, 0x0000, 0x3400},  // 34 . >
    {0x352F, 0x353F, 0x0000, 0x3500},  // 35 / ?
    {0x0000, 0x0000, 0x0000, 0x0000},  // 36 right Shift
    {0x372A, 0x372A, 0x9600, 0x3700},  // 37 keypad *
    {0x0000, 0x0000, 0x0000, 0x0000},  // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},  // 39 Space
    {0x0000, 0x0000, 0x0000, 0x0000},  // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // 44 F10
    {0x0000, 0x0000, 0x0000, 0x0000},  // 45 Num Lock
    {0x0000, 0x0000, 0x0000, 0x0000},  // 46 Scroll Lock
    {0x47E0, 0x47E0, 0x7700, 0x9700},  // 47 Home
    {0x48E0, 0x48E0, 0x8D00, 0x9800},  // 48 Up
    {0x49E0, 0x49E0, 0x8400, 0x9900},  // 49 PgUp
    {0x4A2D, 0x4A2D, 0x8E00, 0x4A00},  // 4A keypad -
    {0x4BE0, 0x4BE0, 0x7300, 0x9B00},  // 4B Left
    {0x0000, 0x0000, 0x0000, 0x0000},  // 4C keypad 5
    {0x4DE0, 0x4DE0, 0x7400, 0x9D00},  // 4D Right
    {0x4E2B, 0x4E2B, 0x9000, 0x4E00},  // 4E keypad +
    {0x4FE0, 0x4FE0, 0x7500, 0x9F00},  // 4F End
    {0x50E0, 0x50E0, 0x9100, 0xA000},  // 50 Down
    {0x51E0, 0x51E0, 0x7600, 0xA100},  // 51 PgDn
    {0x52E0, 0x52E0, 0x9200, 0xA200},  // 52 Ins
    {0x53E0, 0x53E0, 0x9300, 0xA300},  // 53 Del
    {0x0000, 0x0000, 0x0000, 0x0000},  // 54 SysRq
    {0x0000, 0x0000, 0x0000, 0x0000},  // 55
    {0x0000, 0x0000, 0x0000, 0x0000},  // 56
    {0x8500, 0x8700, 0x8900, 0x8B00},  // 57 F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // 58 F12
}};
// clang-format on
static_assert(kKeyTable.size() == 0x59, "one row per scan code up to F12");

// The word for a key position with modifiers: Alt before Ctrl before
// Shift, as the BIOS ranks them. {0, 0} where the BIOS gives nothing.
constexpr pc::Key KeyAt(uint8_t position, int modifiers) {
  if (position >= kKeyTable.size()) return {};
  const KeyWords& w = kKeyTable[position];
  uint16_t word = (modifiers & kAlt)     ? w.alt
                  : (modifiers & kCtrl)  ? w.ctrl
                  : (modifiers & kShift) ? w.shift
                                         : w.plain;
  return Key{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
}

// Where a typed ASCII byte sits on the keyboard: the first key position
// whose plain or shifted character it is (so "*" is Shift-8, not the
// keypad's), then Ctrl with the letter for 1 to 26 and the Ctrl column for
// 0x1C to 0x1F. Bytes of no key are not found.
struct KeyPlace {
  bool found = false;
  uint8_t position = 0;
  int8_t modifiers = 0;
};

constexpr std::array<KeyPlace, 128> MakeKeyPlaces() {
  std::array<KeyPlace, 128> table{};
  auto set = [&table](uint8_t byte, uint8_t position, int modifiers) {
    if (!table[byte].found) table[byte] = KeyPlace{true, position, static_cast<int8_t>(modifiers)};
  };
  auto lo = [](uint16_t word) { return static_cast<uint8_t>(word & 0xFF); };
  for (uint8_t p = 0; p < kKeyTable.size(); ++p) {
    const uint8_t plain = lo(kKeyTable[p].plain);
    const uint8_t shifted = lo(kKeyTable[p].shift);
    if (plain >= 0x20 && plain < 0x7F) set(plain, p, 0);
    if (shifted >= 0x20 && shifted < 0x7F) set(shifted, p, kShift);
  }
  for (uint8_t letter = 0; letter < 26; ++letter) {
    set(static_cast<uint8_t>(letter + 1), table[static_cast<uint8_t>('a' + letter)].position,
        kCtrl);
  }
  for (uint8_t p = 0; p < kKeyTable.size(); ++p) {
    const uint8_t ctrl = lo(kKeyTable[p].ctrl);
    if (kKeyTable[p].ctrl != 0 && ctrl >= 0x1C && ctrl <= 0x1F) set(ctrl, p, kCtrl);
  }
  return table;
}

inline constexpr std::array<KeyPlace, 128> kKeyPlaces = MakeKeyPlaces();
static_assert(kKeyPlaces['q'].position == 0x10 && kKeyPlaces['Q'].modifiers == kShift);
static_assert(kKeyPlaces['*'].position == 0x09, "the main block before the keypad");
static_assert(kKeyPlaces[0x11].position == 0x10 && kKeyPlaces[0x11].modifiers == kCtrl);
static_assert(KeyAt(scan::kEsc, 0) == Key{scan::kEsc, chr::kEsc});
static_assert(KeyAt(scan::kEnter, 0) == Key{scan::kEnter, chr::kEnter});
static_assert(KeyAt(scan::kBackspace, 0) == Key{scan::kBackspace, chr::kBackspace});
static_assert(KeyAt(scan::kUp, 0) == Key{scan::kUp, chr::kGrey});
static_assert(KeyAt(scan::kC, kCtrl) == Key{scan::kC, chr::kCtrlC});

}  // namespace pc
