// The viewer's debug information on Windows (tools/mkdoc/debug_info.h):
// the Windows viewer is built stripped, and no objcopy is at hand, so a
// viewer is attached to as it is.
#include "tools/mkdoc/debug_info.h"
#include "tools/mkdoc/error.h"

namespace mkdoc {

bool CarriesDebugInfo(std::span<const uint8_t>) { return false; }

std::vector<uint8_t> StripDebugInfo(std::span<const uint8_t>, const std::string& name) {
  throw Error("cannot strip " + name + " here: there is no objcopy on Windows");
}

}  // namespace mkdoc
