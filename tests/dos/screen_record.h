// The screens KEYDRIVE records in DOSBox and dos_reference records on the
// simulated PC, in one file format, so that the two files compare byte for
// byte.
//
// A file is a sequence of records. Each is 8 header bytes, then the screen:
// rows x columns cells of page 0, row by row, each the character and then
// its attribute, as video memory holds them.
//   0 kind: kKeyWait, kEnd or kScriptUsedUp
//   1 rows, 2 columns, 3 cursor row, 4 cursor column
//   5..7 for kEnd: the exit code, blinking (1 on, 0 off), the border colour;
//        else 0
// kKeyWait: the program waits for a key with the BIOS, not from inside DOS
// (line input reads its keys through DOS and records nothing). kEnd: the
// program has ended. kScriptUsedUp: the program waited for a key when the
// script had none left.
#pragma once

#include <cstdint>

namespace screens {

inline constexpr uint8_t kKeyWait = 1;
inline constexpr uint8_t kEnd = 2;
inline constexpr uint8_t kScriptUsedUp = 3;
inline constexpr unsigned kHeaderBytes = 8;

// Key scripts are little-endian words as the BIOS extended read gives a
// key: the scan code in the high byte, the character code in the low.
inline constexpr unsigned kMaxKeys = 2048;

}  // namespace screens
