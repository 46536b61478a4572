// The PC's services on the real PC: the Platform interface through the BIOS
// (INT 10h video on page 0, INT 16h keyboard, the BIOS data area at 0040h,
// video memory at B800h or B000h written directly) and DOS (INT 21h).
//
// Keys are read with the BIOS extended read; a real screen never changes
// its geometry under the program, and Present has nothing to do. Line
// input and its editing, "$" output, files, the printer (handle 4 and
// function 05h) and program start are DOS's own; a file written replaces
// its old one only when it is whole (write_out.h). The critical-error
// vector holds either the system's handler (a far address) or a handler of
// the program, which DOS reaches through a small entry that switches to a
// stack of its own (critical.S). Before a program is started the
// program's memory block is shrunk to what it holds: the image and its
// work memory behind it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/write_out.h"
#include "platform/pc/platform.h"

namespace dos {

class BiosPc final : public pc::Platform {
 public:
  // `paragraphs`: the memory block the program keeps from its PSP on, the
  // image and its work memory.
  explicit BiosPc(uint16_t paragraphs);

  uint8_t BdaByte(uint16_t offset) const override;
  uint16_t BdaWord(uint16_t offset) const override;
  void WriteVideo(uint16_t segment, uint16_t offset, std::span<const pc::Cell> cells) override;

  void SetCursor(uint8_t row, uint8_t col) override;
  void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) override;
  void WriteChar(uint8_t ch, uint16_t count) override;
  void Teletype(uint8_t ch) override;
  void SetBorder(uint8_t colour) override;
  void SetBlink(bool on) override;
  void WriteString(uint8_t attr, uint8_t row, uint8_t col, std::span<const uint8_t> text) override;

  pc::Key ReadKey() override;
  bool GeometryChanged() override { return false; }

  void WriteDollarString(std::span<const uint8_t> text) override;
  void BufferedInput(std::span<uint8_t> record) override;
  pc::CriticalVector GetCriticalVector() const override;
  void SetCriticalVector(pc::CriticalVector v) override;
  pc::DosResult CreateFile(std::string_view name, uint8_t attr) override;
  pc::DosResult WriteHandle(uint16_t handle, std::span<const uint8_t> bytes) override;
  pc::DosResult CloseHandle(uint16_t handle) override;
  pc::DosResult PrintChar(uint8_t ch) override;
  pc::DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override;
  void Present() override {}

  // A line (CR LF included) that goes to standard error (handle 2) when
  // the program ends, where the screen's cursor is then.
  void SayAtExit(std::string_view line) { exit_line_ = line; }

 private:
  [[noreturn]] void EndProgram(uint8_t code) override;

  uint16_t paragraphs_;
  std::string_view exit_line_;
  WriteOut files_;
};

}  // namespace dos
