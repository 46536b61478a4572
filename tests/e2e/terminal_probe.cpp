// terminal_probe: a tiny program on the terminal backend, for the
// end-to-end tests of the terminal layer. It shows a title row, a row of
// every colour and the last keys read as "SS:CC" (scan code, character
// code), and the screen's geometry. Keys:
//   Esc       ends with 0
//   x         ends with 7 (pc::ProgramExit)
//   i         a DOS line input (Ctrl-C there ends the program as DOS does)
//   b         the bell
//   e         starts "C:\COMMAND.COM /C PROBECMD" and shows its result
//   p         prints a line and a form feed on the standard printer
//   t         throws an exception
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/host/exec.h"
#include "platform/host/printer.h"
#include "platform/pc/machine.h"
#include "platform/terminal/session.h"

namespace {

class ProbeHost : public pc::DosHost {
 public:
  pc::DosResult Create(std::string_view, uint8_t) override {
    return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
  pc::DosResult Write(uint16_t, std::span<const uint8_t>) override {
    return pc::DosResult::Fail(pc::kDosInvalidHandle);
  }
  pc::DosResult Close(uint16_t) override { return pc::DosResult::Fail(pc::kDosInvalidHandle); }
  pc::DosResult PrinterWrite(std::span<const uint8_t> bytes) override {
    return printer_.Write(bytes);
  }
  pc::DosResult Exec(std::string_view path, std::span<const uint8_t> tail) override {
    return host::RunCommandInterpreter(path, tail);
  }

 private:
  host::Printer printer_;
};

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void Draw(pc::Machine& m, const std::string& keys, const std::string& note) {
  const int rows = m.Rows();
  const int cols = m.Cols();
  m.SetCursor(0, 0);
  m.WriteCharAttr(' ', 0x07, static_cast<uint16_t>(rows * cols));
  m.WriteString(0x1F, 0, 0, Bytes("terminal probe \x10 \xC4\xC4 \x84\xE1"));
  for (int c = 0; c < 16; ++c) {
    m.WriteString(static_cast<uint8_t>(c << 4 | (15 - c)), 1, static_cast<uint8_t>(c * 2),
                  Bytes("C" + std::string(1, "0123456789ABCDEF"[c])));
  }
  m.WriteString(0x07, 2, 0, Bytes("keys: " + keys));
  m.WriteString(0x07, 3, 0, Bytes("size: " + std::to_string(rows) + "x" + std::to_string(cols)));
  m.WriteString(0x07, 4, 0, Bytes(note));
  // The last cell of the screen, to see that drawing it scrolls nothing.
  m.WriteString(0x70, static_cast<uint8_t>(rows - 1), 0, Bytes("status row"));
  m.WriteString(0x4E, static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(cols - 1), Bytes("#"));
  m.SetCursor(static_cast<uint8_t>(rows - 1), 0);
}

void Probe(pc::Machine& m) {
  std::string keys;
  std::string note;
  for (;;) {
    Draw(m, keys, note);
    pc::Key k = m.ReadKey();
    if (m.GeometryChanged()) continue;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X:%02X ", k.scan, k.ch);
    keys += buf;
    if (keys.size() > 60) keys.erase(0, keys.size() - 60);
    if (k.scan == 0x01) m.Exit(0);
    if (k.ch == 'x') m.Exit(7);
    if (k.ch == 'b') m.Bell();
    if (k.ch == 't') throw std::runtime_error("probe exception");
    if (k.ch == 'i') {
      m.SetCursor(5, 0);
      uint8_t record[12] = {10};
      m.BufferedInput(record);
      note = "typed: " + std::string(reinterpret_cast<char*>(record + 2), record[1]);
    }
    if (k.ch == 'e') {
      const std::string tail = std::string(1, 11) + "/C PROBECMD\r";
      pc::DosResult r = m.Exec("C:\\COMMAND.COM", Bytes(tail));
      note = "exec: " + std::to_string(r.error) + " " + std::to_string(r.value);
    }
    if (k.ch == 'p') {
      pc::DosResult r = m.WriteHandle(pc::kHandlePrinter, Bytes("probe \xC4\xC4 line\r\n"));
      m.PrintChar(0x0C);
      note = "print: " + std::to_string(r.error);
    }
  }
}

}  // namespace

int main() {
  if (!terminal::StdoutIsTerminal()) {
    std::puts("terminal_probe: standard output is not a terminal");
    return 1;
  }
  ProbeHost host;
  try {
    return terminal::Run(host, Probe);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "terminal_probe: %s\n", e.what());
    return 3;
  }
}
