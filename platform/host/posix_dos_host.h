// The DOS services of a program on this host: files in the current
// directory, the standard printer as the system's print spooler, and
// program start. A print job ends when the program next waits for a key
// or ends, so one print command is one job for the spooler.
#pragma once

#include "platform/host/dos_files.h"
#include "platform/host/printer.h"
#include "platform/pc/dos_host.h"

namespace host {

class PosixDosHost final : public pc::DosHost {
 public:
  pc::DosResult Create(std::string_view name, uint8_t attribute) override {
    return files_.Create(name, attribute);
  }
  pc::DosResult Write(uint16_t handle, std::span<const uint8_t> bytes) override {
    return files_.Write(handle, bytes);
  }
  pc::DosResult Close(uint16_t handle) override { return files_.Close(handle); }
  pc::DosResult PrinterWrite(std::span<const uint8_t> bytes) override {
    return printer_.Write(bytes);
  }
  pc::DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override;
  void Idle() override;

  // Write-out never replaces this file under any name (DosFiles::Protect).
  void ProtectFile(const FileId& id) { files_.Protect(id); }

 private:
  DosFiles files_;
  Printer printer_;
};

}  // namespace host
