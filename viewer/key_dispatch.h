// The viewer's key dispatch: the walk of a key table for the key just read.
#pragma once

#include <cstdint>

#include "platform/pc/platform.h"

namespace viewer {

// Waits for a key with the BIOS extended read and walks a key table, whose
// entry of scan code 0 ends it: gives the matching entry, or none. Only the
// scan code is compared.
template <class Entry>
const Entry* ReadKeyAndDispatch(pc::Platform& pc, const Entry* table, pc::Key& key) {
  key = pc.ReadKey();
  for (const Entry* e = table; e->scan != 0; ++e) {
    if (e->scan == key.scan) return e;
  }
  return nullptr;
}

}  // namespace viewer
