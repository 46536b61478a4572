// The host's backend of the table unit's run time (platform/pc/runtime.h),
// with what the host adds: the entry a directory search found, and the
// counts of open files and live blocks. The state is global, as a
// program's run time is: one pending I/O result, one heap account and one
// date source per process. Tests replace the date source and inject faults
// through platform/host/runtime_hooks.h.
//
// Host errors map to DOS codes through host::DosErrorFromErrno. File names
// are DOS paths (host::ResolveDosPath): "\" or "/" separate directories,
// every component resolves without regard to letter case, and a file is
// read-only when its owner lacks the write bit. The system date is the
// host's local date, or what a date source set through runtime_hooks.h
// gives.
//
// Run-time errors print their line to standard output with "\n", the line
// end of this system. The location SSSS:OOOO names the call site, not a
// machine address, so it is the same in every build of the host: SSSS is
// the Site's unit number and OOOO its call number. Fresh blocks from GetMem
// are filled with 0xA5, so nothing can come to rely on zeroed memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pc/runtime.h"

namespace rt {

// Files this run time holds open.
int OpenFiles();

struct SearchRec {
  uint8_t attr = 0;
  int64_t size = 0;
  std::string name;
};

// FindFirst, filling found (when given) with the entry. The codes are 0,
// 3 (path not found) or 18 (no more files: nothing matches). Host entries
// get their attributes thus: a directory 0x10; a regular file 0x20
// (archive); anything else (a device, a pipe, a socket, a dangling link)
// 0x04 (system); 0x01 when the owner lacks the write bit; 0x02 when the
// name begins with ".". The host has no volume label, so a mask of 0x08
// alone finds nothing. "." and ".." are never found. Without a wildcard,
// the name resolves as it does for Rewrite, so both see the same entry;
// with one, the first match in byte order of the names is found.
uint16_t FindFirst(std::string_view path, uint8_t attr, SearchRec* found);

// Blocks allocated and not yet released.
size_t LiveBlocks();

// Prints the run-time error line and ends the program with exit code code.
[[noreturn]] void RunError(uint8_t code, Site site);

}  // namespace rt
