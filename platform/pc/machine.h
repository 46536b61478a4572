// The PC modelled in memory: text-mode video memory, the BIOS data area,
// the cursor, the BIOS video and keyboard services and the DOS services of
// the Platform interface (platform.h), over a host of our own.
//
// The model is the same for every such backend. A backend supplies a Display
// (what the machine shows: a terminal, or nothing in tests), a Keyboard
// (the terminal's key decoder, or a script) and a DosHost (host files,
// printer and programs, or a simulated set of them).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/pc/cell.h"
#include "platform/pc/dos_host.h"
#include "platform/pc/platform.h"

namespace pc {

// What a backend shows: the whole text screen at one moment.
struct Frame {
  std::span<const Cell> cells;  // rows * cols, row by row
  int rows = 0;
  int cols = 0;
  int cursor_row = 0;
  int cursor_col = 0;
  bool blink = true;  // attribute bit 7: blink (true) or bright background
  bool mono = false;  // monochrome adapter
};

class Display {
 public:
  virtual ~Display() = default;
  // Bring the display up to date; called just before the program waits for
  // a key, before a program is started and when the program ends.
  virtual void Present(const Frame& frame) = 0;
  virtual void Bell() = 0;
  // Hand the display to a started program in its normal state, and take it
  // back afterwards; after Resume the next Present repaints every cell.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The next Present sends every cell, whatever the display shows.
  virtual void Forget() {}
  // The program stops as a job (the display in its normal state meanwhile)
  // and goes on when continued; nothing where there is no such control.
  virtual void Stop() {}
};

// A keyboard event: a key, or a change of the screen's geometry.
struct KeyEvent {
  Key key;
  bool resized = false;
  int rows = 0;  // the new geometry when resized
  int cols = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for the next key or geometry change.
  virtual KeyEvent WaitKey() = 0;
  // Whether a key is there already, found without waiting (a zero-time
  // look at the input). The machine shows no frame before taking such a
  // key: the frame after the last key of a burst shows the same screen.
  virtual bool KeyWaiting() { return false; }
};

// Thrown by Exit (INT 21h, 4Ch): the program has ended with this code.
struct ProgramExit {
  int code = 0;
};
// Thrown when Ctrl-C ends the program during console I/O, as DOS does
// without running the program's own exit steps.
struct ProgramBreak {};

class Machine final : public Platform {
 public:
  struct Config {
    int rows = 25;
    int cols = 80;
    bool mono = false;
  };

  Machine(Config config, Display& display, Keyboard& keyboard, DosHost& host);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  virtual ~Machine() = default;

  // ---- BIOS data area and video memory
  uint8_t BdaByte(uint16_t offset) const override;
  uint16_t BdaWord(uint16_t offset) const override;
  void WriteVideo(uint16_t segment, uint16_t offset, std::span<const Cell> cells) override;
  // The text screen at a segment: all rows * cols cells of page 0 if the
  // segment is the adapter's (B800h colour, B000h monochrome), else empty.
  std::span<Cell> Video(uint16_t segment);
  std::span<const Cell> Video() const { return video_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  bool Mono() const { return mono_; }
  Cell At(int row, int col) const;

  // ---- INT 10h
  void SetCursor(uint8_t row, uint8_t col) override;                      // 10h/02h
  void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) override;  // 10h/09h
  void WriteChar(uint8_t ch, uint16_t count) override;                    // 10h/0Ah
  void Teletype(uint8_t ch) override;                                     // 10h/0Eh
  void SetBorder(uint8_t colour) override;                                // 10h/10h/01h
  void SetBlink(bool on) override;                                        // 10h/10h/03h
  void WriteString(uint8_t attr, uint8_t row, uint8_t col,                // 10h/13h mode 0
                   std::span<const uint8_t> text) override;

  // ---- INT 16h
  // 16h/10h: waits for a key, presenting the screen first unless a key is
  // already waiting. A change of geometry is applied to the model
  // on the spot and comes back as the key {0, 0}; GeometryChanged() then
  // tells the program to read the geometry again.
  Key ReadKey() override;
  bool GeometryChanged() override;

  // ---- INT 21h
  void WriteDollarString(std::span<const uint8_t> text) override;        // 21h/09h
  void BufferedInput(std::span<uint8_t> record) override;                // 21h/0Ah
  CriticalVector GetCriticalVector() const override { return vector_; }  // 21h/35h for 24h
  void SetCriticalVector(CriticalVector v) override { vector_ = v; }     // 21h/25h for 24h
  DosResult CreateFile(std::string_view name, uint8_t attr) override;    // 21h/3Ch
  DosResult WriteHandle(uint16_t handle, std::span<const uint8_t> bytes) override;  // 21h/40h
  DosResult CloseHandle(uint16_t handle) override;                                  // 21h/3Eh
  DosResult PrintChar(uint8_t ch) override;                                         // 21h/05h
  DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override;    // 21h/4Bh/00h

  // ---- state the backends and tests read
  Frame CurrentFrame() const;
  void Present() override;  // hand the current frame to the display
  void RepaintScreen() override { display_.Forget(); }
  void StopProgram() override;
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }
  uint8_t Border() const { return border_; }
  bool Blink() const { return blink_; }
  int BellCount() const { return bells_; }
  // Whether DOS is busy with a call that reads keys itself (21h/0Ah).
  bool InDos() const { return in_dos_; }

  // A new screen geometry: video memory keeps what fits, the BIOS data area
  // follows. Called for a keyboard resize event; tests may call it too.
  void Resize(int rows, int cols);

 private:
  [[noreturn]] void EndProgram(uint8_t code) override;  // throws ProgramExit
  DosResult Critical(DosResult result, const auto& retry);

  Display& display_;
  Keyboard& keyboard_;
  DosHost& host_;
  int rows_;
  int cols_;
  bool mono_;
  std::vector<Cell> video_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  uint8_t border_ = 0;
  bool blink_ = true;
  int bells_ = 0;
  bool geometry_changed_ = false;
  bool in_dos_ = false;
  CriticalVector vector_;
};

}  // namespace pc
