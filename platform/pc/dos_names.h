// DOS's rules for file names, as pure functions over the name: comparison
// without regard to letter case, the search pattern, device names, and the
// 8.3 form. Only the ASCII letters fold: bytes of 0x80 and more compare as
// they are, and the locale never takes part.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc {

// a and b are the same DOS name: equal but for ASCII letter case. Every
// comparison without regard to case goes through here: the locale never
// takes part.
bool DosNameEqual(std::string_view a, std::string_view b);

// name matches the DOS search pattern: without "*" or "?" the whole name
// compares without regard to case; with them, pattern and name split at
// their last "." into base and extension, and each part matches on its
// own: "?" is any one character or none at the end of the part, "*" is
// the rest of the part (characters behind it in that part are ignored),
// letters compare without regard to case. "*.*" matches every name, "*"
// only names without an extension.
bool DosWildMatch(std::string_view pattern, std::string_view name);

// name is, before its first "." and any trailing blanks, a DOS device
// (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CLOCK$), in any case.
bool IsDosDeviceName(std::string_view name);

// name may be created in a directory and can reach no other place: not
// empty; no "/", "\", ":", "*", "?" or control character (NUL included);
// no ".." and not "."; not a device name.
bool IsPlainFileName(std::string_view name);

// What keeps name from being a DOS 8.3 file name: 1 to 8 name characters,
// optionally a dot and 1 to 3 more, from the characters DOS takes in names
// (ASCII letters and digits and ! # $ % & ' ( ) - @ ^ _ ` { } ~), never a
// blank, a control character, 0x7F or a byte of 0x80 and more, and not
// beginning with "~", which a shell reads as a home directory. "at" is the
// offending character's position, for kCharacter and kFirstCharacter.
enum class DosNameFault { kNone, kEmpty, kCharacter, kFirstCharacter, kBase, kExtension };
struct DosNameCheck {
  DosNameFault fault = DosNameFault::kNone;
  size_t at = 0;
};
DosNameCheck CheckDosFileName(std::string_view name);

// name is a DOS 8.3 file name (CheckDosFileName finds no fault).
bool IsDosFileName(std::string_view name);

}  // namespace pc
