// A viewer on the simulated PC, driven key by key.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/sim/sim_pc.h"
#include "tests/support/doc_builder.h"
#include "viewer/viewer.h"

namespace viewer {

class ViewerRig {
 public:
  explicit ViewerRig(std::vector<uint8_t> bytes, pc::Machine::Config config = {},
                     KeySet keys = KeySet::kDocument)
      : bytes_(std::move(bytes)), sim(config), doc(bytes_), v(sim.machine(), doc, nullptr, keys) {
    v.StartUp();
    v.Enter(LoopEntry::kFullRedraw);
  }
  explicit ViewerRig(const std::vector<std::string>& lines, pc::Machine::Config config = {},
                     const testdoc::Options& o = {})
      : ViewerRig(testdoc::Make(lines, o), config) {}

  // One key through the key loop: gives the loop entry the key ended at,
  // after carrying it out.
  LoopEntry Press(pc::Key key) {
    sim.Type(key);
    LoopEntry e = v.NextKey();
    v.Enter(e);
    return e;
  }
  // Keys for a command that reads more keys itself (the search prompt, the
  // contents list): the first key starts it, the rest are read inside.
  LoopEntry Press(std::initializer_list<pc::Key> keys) {
    for (pc::Key k : keys) sim.Type(k);
    LoopEntry e = v.NextKey();
    v.Enter(e);
    return e;
  }
  LoopEntry Search(const std::string& text) {
    sim.Type(sim::keys::Char('s'));
    sim.TypeText(text);
    sim.Type(sim::keys::kEnter);
    LoopEntry e = v.NextKey();
    v.Enter(e);
    return e;
  }

  std::string Row(int r) const { return sim.RowText(r); }
  std::string StatusLine() const { return sim.RowText(v.StatusRow()).substr(75, 4); }
  pc::Cell At(int r, int c) const { return sim.At(r, c); }
  int Bells() const { return sim.machine().BellCount(); }

 private:
  std::vector<uint8_t> bytes_;

 public:
  sim::SimPc sim;
  Document doc;
  Viewer v;
};

}  // namespace viewer
