// Documents for the benchmarks, encoded as mkdoc encodes a source with the
// default settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/source.h"

namespace bench {

// The document of these lines, each given as its code page 437 bytes.
inline std::vector<uint8_t> EncodeLines(const std::vector<std::string>& lines) {
  mkdoc::Source source;
  source.settings = mkdoc::DocumentSettings::Defaults();
  source.lines.reserve(lines.size());
  for (const std::string& l : lines) {
    source.lines.push_back(
        {static_cast<uint32_t>(source.lines.size() + 1), std::vector<uint8_t>(l.begin(), l.end())});
  }
  return mkdoc::EncodeDocument(source);
}

}  // namespace bench
