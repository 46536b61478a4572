// The viewer's key dispatch: the scan codes its key tables name, and the
// walk of a key table for the key just read.
#pragma once

#include <cstdint>

#include "platform/pc/platform.h"

namespace viewer {

// Scan codes of the PC keyboard.
enum Scan : uint8_t {
  kScanEsc = 0x01,
  kScanW = 0x11,
  kScanT = 0x14,
  kScanI = 0x17,
  kScanS = 0x1F,
  kScanD = 0x20,
  kScanM = 0x32,
  kScanSpace = 0x39,
  kScanF1 = 0x3B,
  kScanF10 = 0x44,
  kScanHome = 0x47,
  kScanUp = 0x48,
  kScanPgUp = 0x49,
  kScanLeft = 0x4B,
  kScanRight = 0x4D,
  kScanEnd = 0x4F,
  kScanDown = 0x50,
  kScanPgDn = 0x51,
};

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
