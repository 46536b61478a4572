// The simulated PC for tests, fuzzing and benchmarks: keys from a script,
// video memory, cursor, bells, blink and border readable, files kept in
// a temporary directory with injectable faults, a printer that collects bytes or is
// off-line, and a program start that records what it was given.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/dos_files.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"

namespace sim {

// Thrown when the viewer waits for a key and the script has none left.
struct ScriptEnded {};

// PC keys as the BIOS extended read gives them.
namespace keys {
inline constexpr pc::Key kEsc = pc::KeyAt(pc::scan::kEsc, 0);
inline constexpr pc::Key kEnter = pc::KeyAt(pc::scan::kEnter, 0);
inline constexpr pc::Key kBackspace = pc::KeyAt(pc::scan::kBackspace, 0);
inline constexpr pc::Key kSpace = pc::KeyAt(pc::scan::kSpace, 0);
inline constexpr pc::Key kUp = pc::KeyAt(pc::scan::kUp, 0);
inline constexpr pc::Key kDown = pc::KeyAt(pc::scan::kDown, 0);
inline constexpr pc::Key kLeft = pc::KeyAt(pc::scan::kLeft, 0);
inline constexpr pc::Key kRight = pc::KeyAt(pc::scan::kRight, 0);
inline constexpr pc::Key kHome = pc::KeyAt(pc::scan::kHome, 0);
inline constexpr pc::Key kEnd = pc::KeyAt(pc::scan::kEnd, 0);
inline constexpr pc::Key kPgUp = pc::KeyAt(pc::scan::kPgUp, 0);
inline constexpr pc::Key kPgDn = pc::KeyAt(pc::scan::kPgDn, 0);
inline constexpr pc::Key kDel = pc::KeyAt(pc::scan::kDel, 0);
inline constexpr pc::Key kCtrlC = pc::KeyAt(pc::scan::kC, pc::kCtrl);
inline constexpr pc::Key kF11 = pc::KeyAt(pc::scan::kF11, 0);
inline constexpr pc::Key kShiftF1 = pc::KeyAt(pc::scan::kF1, pc::kShift);
// F1 to F10.
constexpr pc::Key F(int n) { return pc::KeyAt(static_cast<uint8_t>(pc::scan::kF1 + n - 1), 0); }
// A character key as typed without modifiers (letters, digits, space and
// punctuation of the US layout, shifted or not); other bytes come with
// scan code 0, as a character typed with Alt and the keypad digits does.
pc::Key Char(uint8_t ch);
pc::Key Alt(char letter);
pc::Key Ctrl(char letter);
}  // namespace keys

class SimPc final : public pc::Display, public pc::Keyboard, public pc::DosHost {
 public:
  explicit SimPc(pc::Machine::Config config = {});
  ~SimPc() override;
  SimPc(const SimPc&) = delete;
  SimPc& operator=(const SimPc&) = delete;

  pc::Machine& machine() { return machine_; }
  const pc::Machine& machine() const { return machine_; }

  // ---- the key script
  void Type(pc::Key key) { script_.push_back({key}); }
  void Type(std::initializer_list<pc::Key> keys);
  void TypeText(std::string_view text);  // each byte through keys::Char
  void Resize(int rows, int cols);       // a geometry change at this point of the script
  size_t KeysLeft() const { return script_.size(); }
  // Called each time the program waits for a key, before the key is taken.
  std::function<void(SimPc&)> on_wait;
  // The script's keys count as typed ahead: a key is waiting while the
  // script holds one (else the program always finds none waiting).
  bool typed_ahead = false;

  // ---- screen
  pc::Cell At(int row, int col) const { return machine_.At(row, col); }
  std::string RowText(int row) const;  // the characters of one row, as bytes
  int presents = 0;
  std::vector<pc::Cell> presented;  // the cells of the last frame presented
  int suspends = 0;
  int resumes = 0;
  int forgets = 0;  // full repaints asked for
  int stops = 0;    // job stops asked for

  // ---- files: the host's DOS file services on a temporary directory of
  // this simulated PC's own (removed with it), with faults injected into
  // them (call numbers count from the PC's start).
  host::Faults faults;
  const std::string& Directory() const { return dir_; }
  // A file in the directory, read-only when asked.
  void PutFile(const std::string& name, const std::vector<uint8_t>& bytes, bool read_only = false);
  // The bytes of a file, found without regard to letter case.
  std::optional<std::vector<uint8_t>> FileBytes(const std::string& name) const;
  int OpenHandles() const { return files_.OpenHandles(); }
  int writes = 0;

  // ---- printer
  bool printer_offline = false;
  // The printer refuses a write that ends in a form feed: the spooler
  // failed the job at its end.
  bool printer_refuses_job = false;
  std::vector<uint8_t> printed;

  // ---- program start
  struct ExecCall {
    std::string path;
    std::vector<uint8_t> tail;
  };
  std::vector<ExecCall> execs;
  // What the started program does; returns its DOS result.
  std::function<pc::DosResult(SimPc&)> program;

  // pc::Display
  void Present(const pc::Frame& frame) override {
    ++presents;
    presented.assign(frame.cells.begin(), frame.cells.end());
  }
  void Bell() override {}
  void Suspend() override { ++suspends; }
  void Resume() override { ++resumes; }
  void Forget() override { ++forgets; }
  void Stop() override { ++stops; }
  // pc::Keyboard
  pc::KeyEvent WaitKey() override;
  bool KeyWaiting() override { return typed_ahead && !script_.empty() && !script_.front().resize; }
  // pc::DosHost
  pc::DosResult Create(std::string_view name, uint8_t attribute) override;
  pc::DosResult Write(uint16_t handle, std::span<const uint8_t> bytes) override;
  pc::DosResult Close(uint16_t handle) override;
  pc::DosResult PrinterWrite(std::span<const uint8_t> bytes) override;
  pc::DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override;

 private:
  struct Step {
    pc::Key key;
    bool resize = false;
    int rows = 0;
    int cols = 0;
  };
  std::string dir_;
  host::DosFiles files_;
  pc::Machine machine_;
  std::deque<Step> script_;
};

// How a run on the simulated PC ended.
struct RunEnd {
  enum class Kind { kExit, kBreak, kScriptEnded } kind;
  int code = 0;
};

// Runs a program on the machine until it exits, Ctrl-C ends it, or the key
// script is used up.
RunEnd RunUntilEnd(SimPc& sim, const std::function<void(pc::Machine&)>& program);

}  // namespace sim
