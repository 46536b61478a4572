// The run time of the table unit and its program, in the manner of a Pascal
// system unit: untyped files of 1-byte records, the pending I/O result, the
// system date, the directory search, and the heap with its fatal run-time
// errors. Two backends provide it: platform/host on a POSIX system and
// platform/dos on DOS itself, through INT 21h. Both share the file
// variables and the pending I/O result (runtime_files.cpp) and give only
// the system's calls beneath them (runtime_system.h). This header holds
// only what both builds have (no heap-backed container, no exceptions);
// the host's test hooks are in platform/host/runtime.h. The state is
// global, as a program's run time is.
//
// File operations never stop the program. Each failure stores its code as
// the pending I/O result, replacing an earlier one; a success leaves it
// unchanged; IOResult() returns it and resets it to 0. The codes are a DOS
// error code (2 file not found, 3 path not found, 4 too many open files,
// 5 access denied), 100 short read, 101 short write (the disk is full),
// 102 file not bound, 103 file not open, or 150 + the critical-error number
// of a device error (150 write-protected, 152 drive not ready): the run
// time asks no one, the call just fails.
//
// Run-time errors. An allocation that cannot be met is fatal: the run time
// prints, to standard output,
//     Runtime error 203 at SSSS:OOOO.
// and the system's line end, and ends the program with exit code 203. A
// release of a block that was not allocated, or with another size than it
// was allocated with, is run-time error 204 in the same way. SSSS:OOOO is
// the location of the call, in four upper-case hexadecimal digits each;
// what it denotes is the backend's (platform/host/runtime.cpp,
// platform/dos/runtime_state.h): on DOS the real
// segment:offset of the call's return address, the segment counted from
// the program's first, on the host the Site the caller names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/dos.h"

namespace rt {

// I/O result codes of the run time itself.
inline constexpr int16_t kShortRead = 100;
inline constexpr int16_t kShortWrite = 101;
inline constexpr int16_t kFileNotBound = 102;
inline constexpr int16_t kFileNotOpen = 103;
// A device error the critical-error handler failed: this base + its number.
inline constexpr int16_t kCriticalErrorBase = 150;

// Run-time error codes.
inline constexpr uint8_t kHeapOverflow = 203;
inline constexpr uint8_t kInvalidPointer = 204;

// File modes as a file variable keeps them: closed, open for reading only
// (Reset with kOpenRead), open for reading and writing.
inline constexpr uint16_t kModeClosed = 0xD7B0;
inline constexpr uint16_t kModeInput = 0xD7B1;
inline constexpr uint16_t kModeInOut = 0xD7B3;

// Access modes of Reset, as DOS numbers them.
inline constexpr uint8_t kOpenRead = 0;
inline constexpr uint8_t kOpenReadWrite = 2;

// The longest file name a file variable holds.
inline constexpr size_t kMaxFileName = pc::kMaxFileName;

// An untyped file. Plain bytes, so that it can live in a block from GetMem
// before anything is bound to it; any mode but the two above is a file
// that is not bound.
struct File {
  int32_t handle;               // the system's handle while open, else -1
  uint16_t mode;                // kModeClosed, kModeInput, kModeInOut
  uint16_t rec_size;            // bytes per record: 1
  char name[kMaxFileName + 1];  // the bound name, NUL-terminated
};

// f is open, for reading only or for reading and writing.
bool IsOpen(const File& f);

// Binds f to name (its first 79 characters) and marks it closed. The
// name is taken at face value: nothing is looked up yet.
void Assign(File& f, std::string_view name);
// Creates the bound file, or truncates an existing one of that name to
// length 0, and opens it for reading and writing with 1-byte records,
// at position 0. An open f is closed first. Failures: 102 when f is not
// bound, else the system's code; f stays closed.
void Rewrite(File& f);
// Opens the bound file, which must exist, at position 0 with 1-byte
// records: for reading only (kOpenRead) or for reading and writing
// (kOpenReadWrite). An open f is closed first. Failures: 102 when f is not
// bound, else the system's code (2 file not found, 3 path not found, 5
// access denied: a directory, a device, or a read-only file opened for
// writing); f stays closed.
void Reset(File& f, uint8_t access);
// Writes count bytes at the current position and moves past them; fewer
// bytes written than asked is 101; a file open for reading only is 5.
void BlockWrite(File& f, const void* buf, uint16_t count);
// Reads count bytes at the current position; fewer bytes than asked is
// 100 (the bytes that were there are in buf).
void BlockRead(File& f, void* buf, uint16_t count);
// Sets the current position to the byte offset pos.
void Seek(File& f, int32_t pos);
// The length of the file in bytes, the position left as it was; -1 when
// it cannot be had (the code pending).
int32_t FileSize(File& f);
// Closes f. f is closed afterwards even when the system reports a failure.
void Close(File& f);
// BlockWrite, BlockRead, Seek, FileSize and Close on a file that is not
// open: 103.

// The pending I/O result, returned and reset to 0.
int16_t IOResult();
// The pending I/O result, left as it is, and a way to set it: for a
// caller that must know whether its own calls failed without consuming a
// failure that was already pending.
int16_t InOutRes();
void SetInOutRes(int16_t code);

struct Date {
  uint16_t year;  // full, e.g. 2024
  uint8_t month;  // 1 to 12
  uint8_t day;    // 1 to 31
};
// The system date.
Date GetDate();

// File attributes in a directory search.
inline constexpr uint8_t kReadOnly = pc::kAttrReadOnly;
inline constexpr uint8_t kHidden = pc::kAttrHidden;
inline constexpr uint8_t kSysFile = pc::kAttrSystem;
inline constexpr uint8_t kVolumeId = pc::kAttrVolume;
inline constexpr uint8_t kDirectory = pc::kAttrDirectory;
inline constexpr uint8_t kArchive = pc::kAttrArchive;

// Searches the directory of path for the first entry whose name matches
// the last component of path (wildcards "*" and "?" as DOS has them) under
// the attribute mask: read-only and archive entries match under any mask,
// hidden, system and directory entries only when the mask holds their bit.
// Returns 0, or the system's code: 2 or 18 when nothing matches, 3 when
// the path is not found.
uint16_t FindFirst(std::string_view path, uint8_t attr);

// The call site of an allocation or release as the host build names it:
// the number of the unit that calls and the number of the call within it.
// Unit numbers: 0000 the program itself (addrsetup), 0001 DBase; call
// sites are numbered from 1 in each unit.
struct Site {
  uint16_t unit;
  uint16_t call;
};

// A block of size bytes, not cleared. When the heap cannot give it,
// run-time error 203 at the call.
void* GetMem(uint16_t size, Site site);
// Releases a block from GetMem, with the size it was allocated with; else
// run-time error 204 at the call.
void FreeMem(void* block, uint16_t size, Site site);

}  // namespace rt

// The name the table library's users and the host's code know it by.
namespace host {
namespace rt = ::rt;
}  // namespace host
