// DOS services as the programs see them: results, error codes, and the host
// interface behind the file, printer and program-start functions of INT 21h.
#pragma once

#include <cstdint>
#include <span>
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
  kDosFailOnInt24 = 83,  // a critical error that the handler failed
};

// Critical-error numbers (the low byte of DI when INT 24h is called).
enum CriticalError : uint8_t {
  kCritWriteProtected = 0x00,
  kCritDriveNotReady = 0x02,
  kCritWriteFault = 0x0A,
  kCritGeneralFailure = 0x0C,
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

// The host side of the DOS file, printer and program-start services. The
// machine routes INT 21h functions 3Ch, 40h, 3Eh, 05h and 4Bh here; a
// device error comes back as DosResult::Device and goes through the
// critical-error vector before the program sees it.
class DosHost {
 public:
  virtual ~DosHost() = default;
  // 21h/3Ch: create or truncate a file with an attribute; value = handle.
  virtual DosResult Create(std::string_view name, uint8_t attribute) = 0;
  // 21h/40h to a file handle; value = bytes written (fewer is no error).
  virtual DosResult Write(uint16_t handle, std::span<const uint8_t> bytes) = 0;
  // 21h/3Eh.
  virtual DosResult Close(uint16_t handle) = 0;
  // 21h/40h to handle 4 and 21h/05h: bytes for the standard printer.
  virtual DosResult PrinterWrite(std::span<const uint8_t> bytes) = 0;
  // 21h/4Bh/00h: run a program to its end. The tail is the command tail
  // as DOS keeps it: a length byte, the characters, a CR.
  virtual DosResult Exec(std::string_view path, std::span<const uint8_t> tail) = 0;
  // The program waits for a key or ends: work that a DOS machine does in
  // the background (a print spooler sending its job on) happens here.
  virtual void Idle() {}
};

}  // namespace pc
