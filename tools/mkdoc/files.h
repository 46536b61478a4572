// Whole-file reads and writes for the tool. A write goes to a temporary
// file beside the target that is renamed over it, so a failed run never
// leaves a half-written document or program, and the output may be the
// very file that was read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mkdoc {

// Throws Error naming the file and the system's reason.
std::vector<uint8_t> ReadFile(const std::string& path);

// Writes the bytes with the given permission bits (exactly these; use
// DefaultFileMode() for the user's usual ones). Throws Error.
void WriteFile(const std::string& path, std::span<const uint8_t> bytes, mode_t mode);

// 0666 less the process's umask.
mode_t DefaultFileMode();

}  // namespace mkdoc
