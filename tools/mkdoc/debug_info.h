// The viewer's debug information and symbols, which a self-displaying
// program does without: mkdoc attach removes them from its copy of the
// viewer unless told to keep them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkdoc {

// True when image is an ELF file of this machine's byte order holding a
// symbol table or debug sections (.debug_*, .zdebug_*): what `strip`
// removes. Anything else, an ELF file that is cut short included, is
// false.
bool CarriesDebugInfo(std::span<const uint8_t> image);

// The image without symbols and debug information, as `strip` leaves a
// program; done by the GNU binutils' objcopy (--strip-all), found on PATH.
// name is the file the image came from, for messages. Throws Error when
// objcopy is missing or fails.
std::vector<uint8_t> StripDebugInfo(std::span<const uint8_t> image, const std::string& name);

}  // namespace mkdoc
