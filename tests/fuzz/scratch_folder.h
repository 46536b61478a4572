// A fuzz target's scratch folder: made under /tmp at the first call (its
// name from the target's, e.g. /tmp/fuzz_host.XXXXXX) and removed with
// everything in it when the process ends; later calls give the same one.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::string& ScratchFolder(const std::string& target) {
  struct Scratch {
    std::string dir;
    explicit Scratch(const std::string& target) : dir("/tmp/" + target + ".XXXXXX") {
      if (::mkdtemp(dir.data()) == nullptr) std::abort();
    }
    ~Scratch() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  };
  static Scratch scratch(target);
  return scratch.dir;
}

}  // namespace fuzz
