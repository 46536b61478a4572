// The host side of the DOS services: the interface behind the file, printer
// and program-start functions of INT 21h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/dos.h"

namespace pc {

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
