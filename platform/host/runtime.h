// The run time of the table unit and its program, in the manner of a Pascal
// system unit: untyped files of 1-byte records, the pending I/O result, the
// system date, the directory search, and the heap with its fatal run-time
// errors. The state is global, as a program's run time is: one pending I/O
// result, one heap account and one date source per process. Tests replace
// the date source and inject faults through platform/host/runtime_hooks.h.
//
// File operations never stop the program. Each failure stores its code as
// the pending I/O result, replacing an earlier one; a success leaves it
// unchanged; IOResult() returns it and resets it to 0. The codes are a DOS
// error code (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, see host::DosErrorFromErrno), 100 short read, 101 short
// write (the disk is full), 102 file not bound, 103 file not open, or
// 150 + the critical-error number of a device error (150 write-protected,
// 152 drive not ready): the run time asks no one, the call just fails.
//
// File names are DOS paths (host::ResolveDosPath): "\" or "/" separate
// directories, every component resolves without regard to letter case, and
// a file is read-only when its owner lacks the write bit.
//
// Run-time errors. An allocation that cannot be met is fatal: the run time
// prints, to standard output as the DOS run time did,
//     Runtime error 203 at SSSS:OOOO.
// and a line end ("\n", the line end of this system), and ends the program
// with exit code 203. A release of a block that was not allocated, or with
// another size than it was allocated with, is run-time error 204 in the
// same way. The location SSSS:OOOO names the call site, not a machine
// address, so it is the same in every build: SSSS is the number of the unit
// that made the call and OOOO the number of the call site within that unit,
// both in four upper-case hexadecimal digits. Unit numbers:
//     0000  the program itself (addrsetup)
//     0001  DBase
// Call sites are numbered from 1 in each unit, and each site names its
// number where it calls GetMem or FreeMem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::rt {

// I/O result codes of the run time itself.
inline constexpr int16_t kShortRead = 100;
inline constexpr int16_t kShortWrite = 101;
inline constexpr int16_t kFileNotBound = 102;
inline constexpr int16_t kFileNotOpen = 103;

// Run-time error codes.
inline constexpr uint8_t kHeapOverflow = 203;
inline constexpr uint8_t kInvalidPointer = 204;

// File modes as a file variable keeps them.
inline constexpr uint16_t kModeClosed = 0xD7B0;
inline constexpr uint16_t kModeInOut = 0xD7B3;

// The longest file name a file variable holds.
inline constexpr size_t kMaxFileName = 79;

// An untyped file. Plain bytes, so that it can live in a block from GetMem
// before anything is bound to it; any mode but the two above is a file
// that is not bound.
struct File {
  int32_t handle;     // host descriptor while open, else -1
  uint16_t mode;      // kModeClosed, kModeInOut
  uint16_t rec_size;  // bytes per record: 1
  char name[kMaxFileName + 1];  // the bound name, NUL-terminated
};

bool IsOpen(const File& f);

// Binds f to name (its first 79 characters) and marks it closed. The
// name is taken at face value: nothing is looked up yet.
void Assign(File& f, std::string_view name);
// Creates the bound file, or truncates an existing one of that name to
// length 0, and opens it for reading and writing with 1-byte records,
// at position 0. An open f is closed first. Failures: 102 when f is not
// bound, else the code of the host (host::CreateHostFile); f stays closed.
void Rewrite(File& f);
// Writes count bytes at the current position and moves past them; fewer
// bytes written than asked is 101.
void BlockWrite(File& f, const void* buf, uint16_t count);
// Reads count bytes at the current position; fewer bytes than asked is
// 100 (the bytes that were there are in buf).
void BlockRead(File& f, void* buf, uint16_t count);
// Sets the current position to the byte offset pos.
void Seek(File& f, int32_t pos);
// Closes f. f is closed afterwards even when the host reports a failure.
void Close(File& f);
// BlockWrite, BlockRead, Seek and Close on a file that is not open: 103.

// The pending I/O result, returned and reset to 0.
int16_t IOResult();
// The pending I/O result, left as it is, and a way to set it: for a
// caller that must know whether its own calls failed without consuming a
// failure that was already pending.
int16_t InOutRes();
void SetInOutRes(int16_t code);

// Files this run time holds open.
int OpenFiles();

struct Date {
  uint16_t year;  // full, e.g. 2024
  uint8_t month;  // 1 to 12
  uint8_t day;    // 1 to 31
};
// The system date: the host's local date, or what a date source set
// through runtime_hooks.h gives.
Date GetDate();

// File attributes in a directory search.
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSysFile = 0x04;
inline constexpr uint8_t kVolumeId = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;

struct SearchRec {
  uint8_t attr = 0;
  int64_t size = 0;
  std::string name;
};

// Searches the directory of path for the first entry whose name matches
// the last component of path (host::DosWildMatch) under the attribute
// mask; returns 0 and fills found (when given), or 3 (path not found) or
// 18 (no more files: nothing matches). Host entries get their attributes
// thus: a directory 0x10; a regular file 0x20 (archive); anything else
// (a device, a pipe, a socket, a dangling link) 0x04 (system); 0x01 when
// the owner lacks the write bit; 0x02 when the name begins with ".". As on
// DOS, read-only and archive entries match under any mask, while hidden,
// system and directory entries match only when the mask holds their bit;
// the host has no volume label, so a mask of 0x08 alone finds nothing.
// "." and ".." are never found. Without a wildcard, the name resolves as
// it does for Rewrite, so both see the same entry; with one, the first
// match in byte order of the names is found.
uint16_t FindFirst(std::string_view path, uint8_t attr, SearchRec* found = nullptr);

// The call site of an allocation or release: unit and call number (see
// the head of this file).
struct Site {
  uint16_t unit;
  uint16_t call;
};

// A block of size bytes. Its bytes are not cleared: a new block is filled
// with 0xA5, so nothing can come to rely on zeroed memory. When the block
// cannot be had (the host's heap is out, or the faults say so), run-time
// error 203 at site.
void* GetMem(uint16_t size, Site site);
// Releases a block from GetMem, with the size it was allocated with; else
// run-time error 204 at site.
void FreeMem(void* block, uint16_t size, Site site);
// Blocks allocated and not yet released.
size_t LiveBlocks();

// Prints the run-time error line and ends the program with exit code code.
[[noreturn]] void RunError(uint8_t code, Site site);

}  // namespace host::rt
