// Host errors as DOS sees them. One table maps errno to the failure codes
// that the DOS file services and the table unit's run time report.
#pragma once

#include <cstdint>

#include "platform/pc/dos.h"
#include "platform/pc/runtime.h"

namespace host {

// Failure codes beyond those of pc::DosError.
inline constexpr uint16_t kDosNoMoreFiles = 18;                    // find first: nothing matches
inline constexpr uint16_t kCriticalBase = rt::kCriticalErrorBase;  // + critical-error number
inline constexpr uint16_t kWriteProtected = kCriticalBase + pc::kCritWriteProtected;  // 150
inline constexpr uint16_t kDriveNotReady = kCriticalBase + pc::kCritDriveNotReady;    // 152

// The failure code of a host errno:
//   ENOENT                                  2  file not found
//   ENOTDIR, ENAMETOOLONG                   3  path not found
//   EMFILE, ENFILE                          4  too many open files
//   EACCES, EPERM, EISDIR, ELOOP (a link    5  access denied
//     where a file was asked for), EEXIST,
//     EBUSY, ETXTBSY, ENOSPC and EDQUOT (no
//     room for a new entry), anything else
//   EBADF                                   6  invalid handle
//   ENOMEM                                  8  insufficient memory
//   EROFS                                 150  write-protected disk
//   EIO, ENXIO, ENODEV                    152  drive not ready
// A write that stops short because the disk is full (ENOSPC) is not an
// error of the write itself: DOS reports fewer bytes written, and the run
// time turns that into 101.
uint16_t DosErrorFromErrno(int err);

// A failure code as a DOS call's result: codes of 150 and more are device
// errors that go through the critical-error vector.
pc::DosResult DosFailure(uint16_t code);

}  // namespace host
