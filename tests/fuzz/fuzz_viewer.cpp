// The whole viewer on the simulated PC: a fuzzed document and a fuzzed key
// script drive every command, the contents list and the line input. The
// run must end only through Esc, Ctrl-C at the line input, or the end of
// the script; the address sanitizer watches every buffer.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/pc/byte_source.h"
#include "platform/sim/sim_pc.h"
#include "tests/support/windowed_bytes.h"
#include "viewer/viewer.h"

namespace {

// The keys a script byte stands for: every command and the keys of the
// contents list and the line input.
const pc::Key kKeys[] = {
    sim::keys::kUp,        sim::keys::kDown, sim::keys::kLeft, sim::keys::kRight, sim::keys::kHome,
    sim::keys::kEnd,       sim::keys::kPgUp, sim::keys::kPgDn, sim::keys::kEnter, sim::keys::kSpace,
    sim::keys::kBackspace, sim::keys::kDel,  sim::keys::F(1),  sim::keys::F(3),   sim::keys::F(10),
    sim::keys::kF11,       {0x1F, 's'},      {0x11, 'w'},      {0x17, 'i'},       {0x20, 'd'},
    {0x14, 't'},           {0x14, 0x00},     {0x14, 0x14},     {0x32, 'm'},       {0x1E, 'a'},
    {0x12, 'e'},           {0x00, 0x81},     {0x00, 0x00},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The first two bytes: screen geometry and the length of the key script.
  const int rows = 1 + data[0] % 50;  // 1 to 50 rows: tiny screens must be safe too
  const bool mono = data[0] & 0x80;
  const size_t script = std::min<size_t>(data[1], size - 2);
  const uint8_t* keys = data + 2;
  std::vector<uint8_t> bytes(data + 2 + script, data + size);
  // Most runs keep the line count small, so that write-out and print, one
  // write per line, stay quick; bit 6 of the first byte keeps it as it is.
  if (!(data[0] & 0x40) && bytes.size() > viewer::kOffLineCount + 1)
    bytes[viewer::kOffLineCount + 1] &= 0x07;
  // The document is read through a small window, as the programs read
  // theirs, its size taken from the input's last byte.
  test::WindowedBytes source(bytes, 8 + data[size - 1], 16);
  viewer::Document doc(source);

  sim::SimPc sim({rows, 80, mono});
  sim.program = [](sim::SimPc& s) {
    for (auto& c : s.machine().Video(s.machine().Mono() ? 0xB000 : 0xB800)) c = {' ', 0x07};
    return pc::DosResult::Ok();
  };
  for (size_t i = 0; i < script; ++i) {
    uint8_t k = keys[i];
    if (k == 0xFF) {
      sim.Resize(1 + keys[(i + 1) % script] % 50, 1 + keys[(i + 2) % script] % 140);
    } else if (k >= 0xF0) {
      sim.faults = {};
      if (k & 3) sim.faults.write[k & 3] = 5;
      if (k & 4) sim.faults.create[1] = 5;
      sim.printer_offline = k & 8;
    } else if (k < 0xC0) {
      sim.Type(kKeys[k % kKeyCount]);
    } else {
      sim.Type(sim::keys::Char(static_cast<uint8_t>(k - 0x80)));
    }
  }
  sim.Type(sim::keys::kEnter);  // ends a search prompt or contents list left open
  sim.Type(sim::keys::kEsc);
  sim.Type(sim::keys::kEsc);
  sim::RunEnd end = sim::RunUntilEnd(sim, [&](pc::Machine& m) { viewer::Viewer(m, doc).Run(); });
  if (end.kind == sim::RunEnd::Kind::kExit && end.code != 0) abort();
  return 0;
}
