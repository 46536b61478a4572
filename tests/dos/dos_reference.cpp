// dos_reference [OPTION...] DOCUMENT SCRIPT KEYS SCREENS FILES [ROWS]: the
// reference for a run of a DOS viewer in dosbox. Runs the viewer with
// DOCUMENT (document bytes) on the simulated PC (ROWS x 80, colour; 25 rows
// unless given) with the keys of SCRIPT, writes the keys as KEYDRIVE reads
// them to KEYS, the screens the simulated PC shows at each key wait outside
// line input and at the end to SCREENS (screen_record.h), and copies the
// files the viewer wrote into the folder FILES. The menu program the
// viewer starts does nothing.
//
// Options, for the printer and the device errors DEVTRAP makes in dosbox:
//   --printed FILE        the bytes the printer got
//   --bells FILE          the number of bells rung, as a decimal line
//   --printer-offline     every write to the printer is a device error
//   --printer-refuses-job the form feed that ends a job is a device error
//   --put FILE, --put-read-only FILE  FILE in the viewer's folder first
//   --create-fault N=CODE, --write-fault N=CODE  the N-th create or write
//                         of a file fails with CODE (150 + a device-error
//                         number for a device error; host/faults.h)
//   --pager               the pager's keys, as the viewer shows a text
//
// SCRIPT is one line of words separated by blanks: the names Escape,
// Enter, BSpace, Space, Up, Down, Left, Right, Home, End, PgUp, PgDn, F1
// to F10; M-x for Alt and a letter, C-x for Ctrl and a letter; =TEXT for
// the characters of TEXT (code page 437 from UTF-8); any other single
// character for itself.
// Exit codes: 0 done, 1 a failure, 2 a usage error.
#include <getopt.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "platform/pc/utf8.h"
#include "platform/sim/sim_pc.h"
#include "tests/dos/screen_record.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The code page 437 bytes of UTF-8 text.
Bytes Cp437(const std::string& utf8) {
  Bytes out;
  for (size_t i = 0; i < utf8.size();) {
    const pc::Utf8Char c = pc::DecodeUtf8(std::string_view(utf8).substr(i));
    const auto byte = c.status == pc::Utf8Status::kOk ? pc::UnicodeToCp437(c.cp) : std::nullopt;
    if (!byte)
      throw std::runtime_error("code page 437 has no character for a part of \"" + utf8 + "\"");
    out.push_back(*byte);
    i += c.length;
  }
  return out;
}

std::vector<pc::Key> ParseScript(const std::string& script) {
  namespace k = sim::keys;
  const std::map<std::string, pc::Key> named = {
      {"Escape", k::kEsc}, {"Enter", k::kEnter}, {"BSpace", k::kBackspace}, {"Space", k::kSpace},
      {"Up", k::kUp},      {"Down", k::kDown},   {"Left", k::kLeft},        {"Right", k::kRight},
      {"Home", k::kHome},  {"End", k::kEnd},     {"PgUp", k::kPgUp},        {"PgDn", k::kPgDn},
  };
  std::vector<pc::Key> keys;
  std::istringstream words(script);
  for (std::string w; words >> w;) {
    if (auto it = named.find(w); it != named.end()) {
      keys.push_back(it->second);
    } else if (w.size() >= 2 && w.size() <= 3 && w[0] == 'F' &&
               std::isdigit(static_cast<unsigned char>(w[1])) && std::stoi(w.substr(1)) >= 1 &&
               std::stoi(w.substr(1)) <= 10) {
      keys.push_back(k::F(std::stoi(w.substr(1))));
    } else if (w.size() == 3 && (w.starts_with("M-") || w.starts_with("C-")) &&
               std::isalpha(static_cast<unsigned char>(w[2]))) {
      keys.push_back(w[0] == 'M' ? k::Alt(w[2]) : k::Ctrl(w[2]));
    } else if (w.size() > 1 && w[0] == '=') {
      for (uint8_t b : Cp437(w.substr(1))) keys.push_back(k::Char(b));
    } else if (w.size() == 1) {
      keys.push_back(k::Char(static_cast<uint8_t>(w[0])));
    } else {
      throw std::runtime_error("unknown key \"" + w + "\" in the script");
    }
  }
  if (keys.size() > screens::kMaxKeys)
    throw std::runtime_error("the script has more keys than KEYDRIVE takes");
  return keys;
}

void Record(Bytes& out, const pc::Machine& m, uint8_t kind, uint8_t a = 0, uint8_t b = 0,
            uint8_t c = 0) {
  const uint8_t header[screens::kHeaderBytes] = {kind,
                                                 static_cast<uint8_t>(m.Rows()),
                                                 static_cast<uint8_t>(m.Cols()),
                                                 static_cast<uint8_t>(m.CursorRow()),
                                                 static_cast<uint8_t>(m.CursorCol()),
                                                 a,
                                                 b,
                                                 c};
  out.insert(out.end(), std::begin(header), std::end(header));
  for (const pc::Cell& cell : m.Video()) {
    out.push_back(cell.ch);
    out.push_back(cell.attr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  auto usage = [] {
    std::fprintf(stderr,
                 "usage: dos_reference [--printed FILE] [--bells FILE] [--printer-offline]\n"
                 "         [--printer-refuses-job] [--create-fault N=CODE] [--write-fault N=CODE]\n"
                 "         [--pager]\n"
                 "         DOCUMENT SCRIPT KEYS SCREENS FILES [ROWS]\n");
    return 2;
  };
  enum {
    kPrinted = 1,
    kBells,
    kOffline,
    kRefuses,
    kCreateFault,
    kWriteFault,
    kPut,
    kPutReadOnly,
    kPager
  };
  static const option long_options[] = {{"printed", required_argument, nullptr, kPrinted},
                                        {"bells", required_argument, nullptr, kBells},
                                        {"printer-offline", no_argument, nullptr, kOffline},
                                        {"printer-refuses-job", no_argument, nullptr, kRefuses},
                                        {"create-fault", required_argument, nullptr, kCreateFault},
                                        {"write-fault", required_argument, nullptr, kWriteFault},
                                        {"put", required_argument, nullptr, kPut},
                                        {"put-read-only", required_argument, nullptr, kPutReadOnly},
                                        {"pager", no_argument, nullptr, kPager},
                                        {nullptr, 0, nullptr, 0}};
  std::string printed_file, bells_file;
  bool offline = false, refuses = false;
  viewer::KeySet key_set = viewer::KeySet::kDocument;
  std::map<int, uint16_t> create_faults, write_faults;
  std::vector<std::pair<std::string, bool>> put;  // a file, and whether read-only
  for (int opt; (opt = getopt_long(argc, argv, "", long_options, nullptr)) != -1;) {
    int n = 0, code = 0;
    char rest = 0;
    switch (opt) {
      case kPrinted:
        printed_file = optarg;
        break;
      case kBells:
        bells_file = optarg;
        break;
      case kOffline:
        offline = true;
        break;
      case kRefuses:
        refuses = true;
        break;
      case kCreateFault:
      case kWriteFault:
        if (std::sscanf(optarg, "%d=%d%c", &n, &code, &rest) != 2 || n < 1 || code < 1)
          return usage();
        (opt == kCreateFault ? create_faults : write_faults)[n] = static_cast<uint16_t>(code);
        break;
      case kPut:
      case kPutReadOnly:
        put.emplace_back(optarg, opt == kPutReadOnly);
        break;
      case kPager:
        key_set = viewer::KeySet::kPager;
        break;
      default:
        return usage();
    }
  }
  argv += optind;
  argc -= optind;
  const int rows = argc == 6 ? std::atoi(argv[5]) : 25;
  if ((argc != 5 && argc != 6) || rows < 4 || rows > 60) return usage();
  try {
    const Bytes document = ReadAll(argv[0]);
    const Bytes script = ReadAll(argv[1]);
    const std::vector<pc::Key> keys = ParseScript(std::string(script.begin(), script.end()));
    Bytes key_words;
    for (const pc::Key& key : keys) {
      key_words.push_back(key.ch);
      key_words.push_back(key.scan);
    }
    WriteAll(argv[2], key_words);

    pc::Machine::Config config;
    config.rows = rows;
    sim::SimPc sim(config);
    sim.printer_offline = offline;
    sim.printer_refuses_job = refuses;
    sim.faults.create = create_faults;
    sim.faults.write = write_faults;
    for (const auto& [file, read_only] : put)
      sim.PutFile(std::filesystem::path(file).filename().string(), ReadAll(file), read_only);
    for (const pc::Key& key : keys) sim.Type(key);
    sim.program = [](sim::SimPc&) { return pc::DosResult::Ok(); };
    Bytes screens;
    sim.on_wait = [&](sim::SimPc& s) {
      if (s.machine().InDos()) return;
      Record(screens, s.machine(), s.KeysLeft() > 0 ? screens::kKeyWait : screens::kScriptUsedUp);
    };
    const viewer::Document doc(document);
    const sim::RunEnd end = sim::RunUntilEnd(
        sim, [&](pc::Machine& m) { viewer::Viewer(m, doc, nullptr, key_set).Run(); });
    sim.on_wait = nullptr;
    if (end.kind == sim::RunEnd::Kind::kExit) {
      const pc::Machine& m = sim.machine();
      Record(screens, m, screens::kEnd, static_cast<uint8_t>(end.code), m.Blink() ? 1 : 0,
             m.Border());
    }
    WriteAll(argv[3], screens);
    if (!printed_file.empty()) WriteAll(printed_file, sim.printed);
    if (!bells_file.empty()) {
      const std::string bells = std::to_string(sim.machine().BellCount()) + "\n";
      WriteAll(bells_file, Bytes(bells.begin(), bells.end()));
    }

    std::filesystem::create_directories(argv[4]);
    for (const auto& entry : std::filesystem::directory_iterator(sim.Directory())) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(),
                                   std::filesystem::path(argv[4]) / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dos_reference: %s\n", e.what());
    return 1;
  }
  return 0;
}
