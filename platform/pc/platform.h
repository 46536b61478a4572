// The PC's BIOS and DOS services as a program calls them: the one
// interface between the viewer and whatever stands in for the PC.
//
// Two kinds of backend provide it: the PC modelled in memory (pc::Machine,
// machine.h), shown on a terminal or read by tests, and the real BIOS and
// DOS of a DOS program (platform/dos). Each operation names the BIOS or DOS
// function it stands for. The interface holds no state and needs nothing
// of the C++ library beyond <span> and <string_view>, so that a
// freestanding build can provide it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/cell.h"
#include "platform/pc/dos.h"

namespace pc {

inline constexpr uint16_t kColourSegment = 0xB800;
inline constexpr uint16_t kMonoSegment = 0xB000;

// The CRT controller's base port, as the BIOS data area holds it: a
// colour adapter's, or a monochrome one's.
inline constexpr uint16_t kColourCrtPort = 0x3D4;
inline constexpr uint16_t kMonoCrtPort = 0x3B4;

// The video memory of the adapter whose CRT controller is at crt_port: a
// colour adapter's segment when the port's low byte is the colour one's,
// else the monochrome adapter's.
constexpr uint16_t VideoSegmentFor(uint16_t crt_port) {
  return (crt_port & 0xFF) == (kColourCrtPort & 0xFF) ? kColourSegment : kMonoSegment;
}

// Offsets in the BIOS data area (segment 0040h).
inline constexpr uint16_t kBdaColumns = 0x4A;     // word: screen columns
inline constexpr uint16_t kBdaCrtPort = 0x63;     // word: CRT controller base port
inline constexpr uint16_t kBdaRowsMinus1 = 0x84;  // byte: screen rows - 1

// The critical-error vector (INT 24h): a handler and its context. A vector
// without a handler is the system's own; its context is then the
// backend's (on DOS the handler's far address, in the model nothing: the
// call fails).
struct CriticalVector {
  CriticalAction (*handler)(void* context, uint8_t error) = nullptr;
  void* context = nullptr;
  friend bool operator==(const CriticalVector&, const CriticalVector&) = default;
};

class Platform {
 public:
  // ---- BIOS data area and video memory
  virtual uint8_t BdaByte(uint16_t offset) const = 0;
  virtual uint16_t BdaWord(uint16_t offset) const = 0;
  // A program's own write into text-mode video memory, no BIOS call: the
  // cells go to the byte `offset` of the segment (B800h colour, B000h
  // monochrome; page 0 starts at 0). Cells that fall outside the screen
  // are dropped, and so is a write to a segment that is not the adapter's.
  virtual void WriteVideo(uint16_t segment, uint16_t offset, std::span<const Cell> cells) = 0;

  // ---- INT 10h, display page 0
  virtual void SetCursor(uint8_t row, uint8_t col) = 0;                      // 10h/02h
  virtual void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) = 0;  // 10h/09h
  virtual void WriteChar(uint8_t ch, uint16_t count) = 0;                    // 10h/0Ah
  virtual void Teletype(uint8_t ch) = 0;                                     // 10h/0Eh
  void Bell() { Teletype(0x07); }                                            // 10h/0Eh with 07h
  virtual void SetBorder(uint8_t colour) = 0;                                // 10h/10h/01h
  virtual void SetBlink(bool on) = 0;                                        // 10h/10h/03h
  virtual void WriteString(uint8_t attr, uint8_t row, uint8_t col,           // 10h/13h mode 0
                           std::span<const uint8_t> text) = 0;

  // ---- INT 16h
  // 16h/10h: waits for a key. A backend whose screen can change its
  // geometry gives the key {0, 0} for such a change; GeometryChanged()
  // then tells the program to read the geometry again.
  virtual Key ReadKey() = 0;
  virtual bool GeometryChanged() = 0;

  // ---- INT 21h
  virtual void WriteDollarString(std::span<const uint8_t> text) = 0;      // 21h/09h
  virtual void BufferedInput(std::span<uint8_t> record) = 0;              // 21h/0Ah
  virtual CriticalVector GetCriticalVector() const = 0;                   // 21h/35h for 24h
  virtual void SetCriticalVector(CriticalVector v) = 0;                   // 21h/25h for 24h
  virtual DosResult CreateFile(std::string_view name, uint8_t attr) = 0;  // 21h/3Ch
  virtual DosResult WriteHandle(uint16_t handle, std::span<const uint8_t> bytes) = 0;  // 21h/40h
  virtual DosResult CloseHandle(uint16_t handle) = 0;                                  // 21h/3Eh
  // 21h/05h. DOS gives the caller no result; a printer that fails goes
  // through the critical-error handler, and what came of that is returned
  // so that a program can tell a refused print job.
  virtual DosResult PrintChar(uint8_t ch) = 0;
  // 21h/4Bh/00h: the path, ended for DOS by the backend, and the command
  // tail as DOS keeps it (a length byte, the characters, a CR).
  virtual DosResult Exec(std::string_view path, std::span<const uint8_t> tail) = 0;
  [[noreturn]] void Exit(uint8_t code) {  // 21h/4Ch
    EndProgram(code);
    __builtin_unreachable();
  }

  // The screen as it stands goes to where it is seen: a modelled PC's
  // display. On the real PC video memory is the screen and this does
  // nothing.
  virtual void Present() = 0;

  // What a terminal gives a program beyond the PC, nothing on the real PC:
  // the whole screen sent again at the next Present, whatever the display
  // shows now (a terminal's Ctrl-L) ...
  virtual void RepaintScreen() {}
  // ... and the program's job stopped as the shell's job control stops it
  // (Ctrl-Z), the display handed back in its normal state; once the job
  // goes on, the display is taken back and repainted.
  virtual void StopProgram() {}

 protected:
  ~Platform() = default;
  // The backend's end of the program (Exit); it never returns.
  virtual void EndProgram(uint8_t code) = 0;
};

}  // namespace pc
