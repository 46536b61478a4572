// DOS services as the programs see them: results, error codes, the standard
// handles, file attributes and names. The host interface behind the file,
// printer and program-start functions of INT 21h: platform/pc/dos_host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pc {

// DOS error codes (carry set, AX = code).
enum DosError : uint16_t {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosInsufficientMemory = 8,
  kDosDiskFull = 39,     // insufficient disk space: a write that stopped short
  kDosFailOnInt24 = 83,  // a critical error that the handler failed
};

// Critical-error numbers (the low byte of DI when INT 24h is called).
enum CriticalError : uint8_t {
  kCritWriteProtected = 0x00,
  kCritDriveNotReady = 0x02,
  kCritWriteFault = 0x0A,
};

// Answers of a critical-error handler (AL on return from INT 24h).
enum CriticalAction : uint8_t {
  kCritIgnore = 0,
  kCritRetry = 1,
  kCritAbort = 2,
  kCritFail = 3,
};

// The outcome of one DOS call: error 0 is success (carry clear) and value
// is what AX would hold (a handle, a count). A device error carries its
// critical-error number so that the machine can ask the installed handler.
struct DosResult {
  uint16_t error = kDosOk;
  uint16_t value = 0;
  int critical = -1;  // -1: not a device error
  bool ok() const { return error == kDosOk; }
  static DosResult Ok(uint16_t v = 0) { return {kDosOk, v, -1}; }
  static DosResult Fail(uint16_t e) { return {e, 0, -1}; }
  static DosResult Device(uint8_t crit) {
    return {static_cast<uint16_t>(kDosFailOnInt24), 0, crit};
  }
};

// The standard DOS handles.
inline constexpr uint16_t kHandlePrinter = 4;

// File attribute bits of a directory entry (21h/3Ch create, 21h/4Eh search).
inline constexpr uint8_t kAttrReadOnly = 0x01;
inline constexpr uint8_t kAttrHidden = 0x02;
inline constexpr uint8_t kAttrSystem = 0x04;
inline constexpr uint8_t kAttrVolume = 0x08;
inline constexpr uint8_t kAttrDirectory = 0x10;
inline constexpr uint8_t kAttrArchive = 0x20;

// The longest file name a program hands to DOS; of a longer one the first
// 79 characters count.
inline constexpr size_t kMaxFileName = 79;

// The command interpreter, by the path a program starts it with.
inline constexpr std::string_view kCommandInterpreter = "C:\\COMMAND.COM";

}  // namespace pc
