#include "platform/host/dos_errors.h"

#include <cerrno>

namespace host {

namespace {
// The highest critical-error number DOS passes to the INT 24h handler.
constexpr uint16_t kLastCritical = 0x0F;
}  // namespace

uint16_t DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return pc::kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return pc::kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return pc::kDosTooManyOpenFiles;
    case EBADF:
      return pc::kDosInvalidHandle;
    case ENOMEM:
      return pc::kDosInsufficientMemory;
    case EROFS:
      return kWriteProtected;
    case EIO:
    case ENXIO:
    case ENODEV:
      return kDriveNotReady;
    default:  // EACCES, EPERM, EISDIR, ELOOP, EEXIST, EBUSY, ENOSPC, ...
      return pc::kDosAccessDenied;
  }
}

pc::DosResult DosFailure(uint16_t code) {
  if (code >= kCriticalBase && code <= kCriticalBase + kLastCritical) {
    return pc::DosResult::Device(static_cast<uint8_t>(code - kCriticalBase));
  }
  return pc::DosResult::Fail(code);
}

}  // namespace host
