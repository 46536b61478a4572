// DOS file names on the host. DOS compares names without regard to letter
// case; the host does not. A DOS name therefore resolves to an existing
// directory entry of any case, and a new file takes the name as given.
//
// Only the ASCII letters fold: bytes of 0x80 and more compare as they are.
// Names are not cut to 8.3: the host's long names stay usable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// a and b are the same DOS name: equal but for ASCII letter case. Every
// comparison without regard to case goes through here: the locale never
// takes part.
bool DosNameEqual(std::string_view a, std::string_view b);

// The host path of name in the host directory dir: dir, one "/" and name
// ("." gives "./name", so the path never looks like a bare command name);
// an empty dir gives name as it is.
std::string JoinPath(std::string_view dir, std::string_view name);

// The entry of the host directory dir ("." for the current one) that is
// name: an entry of exactly that name, else the first entry, in byte order,
// equal to it without regard to case. Nothing when there is none or the
// directory cannot be read.
std::optional<std::string> FindEntryNoCase(const std::string& dir, std::string_view name);

// A DOS path as host paths.
struct HostPath {
  uint16_t error = 0;  // 0, or 3 (path not found) when the path cannot name an entry
  std::string dir;     // the directory, as a host path ("." for the current one)
  std::string name;    // the last component: the existing entry's name, or as given
  std::string path;    // dir and name joined: what the host calls open() with
};

// Resolves a DOS path. "\" and "/" both separate components. A drive C:
// (either case) is the host file system, the current drive; any other
// drive letter does not exist (3). A leading separator starts at the host
// root. Each directory component resolves without regard to case and must
// be an existing directory (else 3); "." and ".." are kept as they are;
// repeated separators count as one. The last component resolves without
// regard to case when an entry of that name exists. An empty last
// component (an empty path, a trailing separator) is 3; so is a wildcard
// in a directory component.
HostPath ResolveDosPath(std::string_view dos_path);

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

}  // namespace host
