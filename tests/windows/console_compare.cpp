// console_compare [OPTION...] DOCUMENT KEYS SCREENS [ROWS]: compares the screens that
// WINDRIVE recorded in a Windows console (SCREENS) with the simulated PC's
// for the same document and keys (KEYS, the BIOS words WINDRIVE typed),
// on a colour screen of ROWS x 80 (25 unless given). The viewer runs on
// the simulated PC; at each key wait outside DOS's line input, and at its
// end, its screen must be the next record's, cell for cell:
//   - the header: kind, rows, columns, cursor row and column; at the end
//     the exit code, the low byte of STATUS_CONTROL_C_EXIT after Ctrl-C at
//     the line input (what the console cannot tell, blinking and border,
//     is not compared);
//   - each character: the PC's, 00h shown as a blank (20h);
//   - each attribute: the PC's, but where the PC blinks (blinking on and
//     bit 7 set) the console shows the cell with bit 7 cleared, or, in the
//     blink's dark phase, with its foreground the background's colour.
// With --blink, WINDRIVE --blink recorded each key wait twice, the second
// time once the window had changed (or 1.5 s had passed): where a cell
// blinks, the second record must show the blink's other phase, else the
// same screen.
// With --resize N R C the screen is made R rows by C columns at the key
// wait before key N (WINDRIVE --resize); with --break the program ends at
// the key wait after the last key, as Ctrl-Break ends it in the console
// (WINDRIVE --break), with the exit code of STATUS_CONTROL_C_EXIT; with
// --pager the viewer takes the pager's keys, as it does for a shown text.
// Prints the first difference (record, row, column) and exits 1; 0 when
// every record is equal and none is missing or left over; 2 for a usage
// error.
//
// console_compare --shown-text TEXT DOCUMENT [NAME [WRITE-OUT]] writes the
// document that the viewer shows for TEXT piped into it, or, with NAME,
// for TEXT given as the file NAME (its DOS form the write-out name, or
// WRITE-OUT where given, as for a file whose DOS form opens itself; NAME
// the title).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/sim_pc.h"
#include "tests/dos/screen_record.h"
#include "tools/mkdoc/text_document.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Which of the blink's phases a record shows: kNone where no cell tells
// (nothing blinks, or every blinking cell looks the same in both).
enum class Phase { kEither, kOn, kOff, kNone };

struct Compare {
  const Bytes& screens;
  size_t at = 0;  // the next record's first byte
  int record = 0;
  std::string difference;

  // The next record against the machine's screen, its blinking cells in
  // the phase `want` (or either); gives the phase they are in.
  Phase Next(const pc::Machine& m, uint8_t kind, int code, Phase want = Phase::kEither) {
    if (!difference.empty()) return Phase::kNone;
    const size_t size = screens::kHeaderBytes + static_cast<size_t>(m.Rows()) * m.Cols() * 2;
    if (at + size > screens.size()) {
      difference = "record " + std::to_string(record) + " is missing";
      return Phase::kNone;
    }
    const uint8_t* r = screens.data() + at;
    const int header[] = {kind, m.Rows(), m.Cols(), m.CursorRow(), m.CursorCol(), code};
    const char* names[] = {"kind", "rows", "columns", "cursor row", "cursor column", "exit code"};
    for (int i = 0; i < (kind == screens::kEnd ? 6 : 5); ++i) {
      if (r[i] != header[i]) {
        difference = "record " + std::to_string(record) + ": " + names[i] + " " +
                     std::to_string(r[i]) + ", expected " + std::to_string(header[i]);
        return Phase::kNone;
      }
    }
    bool seen_on = false, seen_off = false;
    const uint8_t* cell = r + screens::kHeaderBytes;
    for (int row = 0; row < m.Rows(); ++row) {
      for (int col = 0; col < m.Cols(); ++col, cell += 2) {
        const pc::Cell pc = m.At(row, col);
        const uint8_t ch = pc.ch == 0x00 ? 0x20 : pc.ch;
        uint8_t on = pc.attr, off = pc.attr;
        if (m.Blink() && (pc.attr & 0x80) != 0) {
          on = pc.attr & 0x7F;
          off = static_cast<uint8_t>((on & 0x70) | (on >> 4));
        }
        const bool is_on = cell[1] == on, is_off = cell[1] == off && on != off;
        const bool phase_ok =
            on == off || (want != Phase::kOn && is_off) || (want != Phase::kOff && is_on);
        if (cell[0] != ch || !(is_on || is_off) || !phase_ok) {
          char text[240];
          std::snprintf(
              text, sizeof text,
              "record %d, row %d, column %d: %02X/%02X in the console, expected %02X/%02X%s "
              "(the simulated PC's %02X/%02X, blinking %s)",
              record, row, col, cell[0], cell[1], ch, want == Phase::kOff ? off : on,
              want == Phase::kEither || on == off ? ""
              : want == Phase::kOn                ? " in the blink's bright phase"
                                                  : " in the blink's dark phase",
              pc.ch, pc.attr, m.Blink() ? "on" : "off");
          difference = text;
          return Phase::kNone;
        }
        if (on != off) (is_on ? seen_on : seen_off) = true;
      }
    }
    if (seen_on && seen_off) {
      difference = "record " + std::to_string(record) + ": blinking cells in both phases";
      return Phase::kNone;
    }
    at += size;
    ++record;
    return seen_on ? Phase::kOn : seen_off ? Phase::kOff : Phase::kNone;
  }
};

}  // namespace

// The document the viewer makes of a text on its standard input.
int WriteShownText(const std::string& text, const std::string& out_path, const char* name,
                   const char* write_out) {
  try {
    mkdoc::TextDefaults defaults;
    defaults.file_name = "TEXT.TXT";
    if (name != nullptr) {
      defaults.file_name = write_out != nullptr ? write_out : mkdoc::DosFormOfName(name);
      defaults.title = name;
    }
    const mkdoc::ShownDocument shown = mkdoc::OpenShownDocument(
        ReadAll(text), name != nullptr ? name : "standard input", defaults);
    std::ofstream out(out_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(shown.bytes.data()),
              static_cast<std::streamsize>(shown.bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + out_path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_compare: %s\n", e.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 6 && std::string(argv[1]) == "--shown-text")
    return WriteShownText(argv[2], argv[3], argc >= 5 ? argv[4] : nullptr,
                          argc == 6 ? argv[5] : nullptr);
  bool blink = false, ctrl_break = false;
  viewer::KeySet key_set = viewer::KeySet::kDocument;
  size_t resize_at = SIZE_MAX;
  int resize_rows = 0, resize_cols = 0;
  for (;;) {
    const std::string option = argc > 1 ? argv[1] : "";
    int used = 0;
    if (option == "--blink") {
      blink = true;
      used = 1;
    } else if (option == "--break") {
      ctrl_break = true;
      used = 1;
    } else if (option == "--pager") {
      key_set = viewer::KeySet::kPager;
      used = 1;
    } else if (option == "--resize" && argc > 4) {
      resize_at = std::strtoul(argv[2], nullptr, 10);
      resize_rows = std::atoi(argv[3]);
      resize_cols = std::atoi(argv[4]);
      used = 4;
    }
    if (used == 0) break;
    argc -= used;
    argv += used;
  }
  const int rows = argc == 5 ? std::atoi(argv[4]) : 25;
  if ((argc != 4 && argc != 5) || rows < 4 || rows > 60 ||
      (resize_at != SIZE_MAX && (resize_rows < 4 || resize_cols < 1))) {
    std::fprintf(stderr,
                 "usage: console_compare [--blink] [--resize N ROWS COLS] [--break] [--pager] "
                 "DOCUMENT KEYS SCREENS [ROWS]\n"
                 "       console_compare --shown-text TEXT DOCUMENT [NAME [WRITE-OUT]]\n");
    return 2;
  }
  try {
    const Bytes document = ReadAll(argv[1]);
    const Bytes words = ReadAll(argv[2]);
    const Bytes screens = ReadAll(argv[3]);
    pc::Machine::Config config;
    config.rows = rows;
    sim::SimPc sim(config);
    for (size_t i = 0; i + 1 < words.size(); i += 2) {
      if (i / 2 == resize_at) sim.Resize(resize_rows, resize_cols);
      sim.Type(pc::Key{words[i + 1], words[i]});
    }
    sim.program = [](sim::SimPc&) { return pc::DosResult::Ok(); };
    Compare compare{screens, 0, 0, {}};
    sim.on_wait = [&](sim::SimPc& s) {
      if (s.machine().InDos()) return;
      const uint8_t kind = s.KeysLeft() > 0 ? screens::kKeyWait : screens::kScriptUsedUp;
      const Phase first = compare.Next(s.machine(), kind, 0);
      if (!blink) return;
      // The record of the next change: the other phase, or, where nothing
      // blinks, the same screen.
      compare.Next(s.machine(), kind, 0,
                   first == Phase::kOn    ? Phase::kOff
                   : first == Phase::kOff ? Phase::kOn
                                          : Phase::kEither);
    };
    const viewer::Document doc(document);
    const sim::RunEnd end = sim::RunUntilEnd(
        sim, [&](pc::Machine& m) { viewer::Viewer(m, doc, nullptr, key_set).Run(); });
    sim.on_wait = nullptr;
    // Ctrl-C at the line input ends a console program with
    // STATUS_CONTROL_C_EXIT, 0C000013Ah: its low byte is recorded.
    constexpr int kControlCExit = 0x3A;
    if (end.kind == sim::RunEnd::Kind::kScriptEnded && !ctrl_break) {
      std::fprintf(stderr, "console_compare: the viewer did not end on the simulated PC\n");
      return 1;
    }
    if (end.kind != sim::RunEnd::Kind::kScriptEnded && ctrl_break) {
      std::fprintf(stderr, "console_compare: the viewer ended before the Ctrl-Break\n");
      return 1;
    }
    compare.Next(sim.machine(), screens::kEnd,
                 end.kind == sim::RunEnd::Kind::kExit ? end.code : kControlCExit);
    if (compare.difference.empty() && compare.at != screens.size()) {
      compare.difference =
          "the console has more records than the simulated PC's " + std::to_string(compare.record);
    }
    if (!compare.difference.empty()) {
      std::fprintf(stderr, "console_compare: %s\n", compare.difference.c_str());
      return 1;
    }
    std::printf("%d\n", compare.record);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "console_compare: %s\n", e.what());
    return 1;
  }
  return 0;
}
