// Program start on the host (INT 21h, 4Bh/00h).
//
// "C:\COMMAND.COM" (in any case) is the system's command interpreter. Its
// tail "/C NAME ARGS" runs NAME, found without regard to letter case in
// the directory of the running program first (where a distribution keeps
// its programs together), then along PATH; never in the current directory,
// so that a command started in an unpacked, untrusted folder cannot be
// one of that folder's files. PATH entries that are not absolute (an
// empty one, ".") are passed over for the same reason. ("ZIRKOMAT" finds an executable "zirkomat",
// "Zirkomat" or "ZIRKOMAT"; a DOS extension .COM, .EXE or .BAT may be left off on the host). The
// program is started directly with the remaining words as its arguments:
// no shell sees the tail, so nothing in it is interpreted or needs quoting.
// An empty tail starts an interactive /bin/sh, as COMMAND.COM without /C
// starts an interactive prompt; "/C" with nothing after it runs nothing; a
// tail with another switch than /C is refused with 2.
//
// The wait is the one POSIX system() does: standard I/O flushed, SIGINT and
// SIGQUIT ignored in the caller while the program runs, the wait carried on
// through EINTR; the program gets the default action for every signal. The
// terminal is the caller's business (pc::Display::Suspend and Resume).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/dos.h"

namespace host {

// Runs the program to its end. Ok with the program's exit status as value
// (128 + the signal number when a signal ended it); failure 2 for any other
// path than the command interpreter's or for a command that is not found,
// 5 when it cannot be executed, 8 when no process can be made.
pc::DosResult RunCommandInterpreter(std::string_view path, std::span<const uint8_t> tail);

// The words of a DOS command tail: the length byte, then that many
// characters (a CR ends them early), split at blanks and tabs.
std::vector<std::string> TailWords(std::span<const uint8_t> tail);

// The executable that a DOS command name stands for, as a path: own_dir
// first, then each absolute PATH entry, matching names without regard to
// letter case, an exact match first. A name with a "/" or "\" is a path of
// its own.
std::optional<std::string> FindCommand(std::string_view name, const char* path_variable,
                                       const std::optional<std::string>& own_dir = std::nullopt);

}  // namespace host
