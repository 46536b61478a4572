// A file the program writes on DOS (INT 21h 3Ch, 40h, 3Eh as the viewer's
// write-out makes them) that replaces an old file of that name only when
// it is whole.
//
// Create makes a new file under a temporary name DOS chooses in the
// current folder (5Ah) and keeps the name asked for; the old file is not
// touched. Writes go to the new file; one that fails, or stops short
// (DOS's answer for a full disk: fewer bytes written, no error), marks the
// file as failed, and the short one is reported as DOS reports it. Close
// closes the new file and, when every write was whole and the close
// succeeded, puts it in the old one's place in the order that loses
// nothing: the old file renamed to a second temporary name (56h), the new
// one renamed to the name asked for, the old one deleted (41h); if the
// second rename fails, the old file gets its name back. On any failure the
// new file is deleted and Close fails (39, disk full, after a short
// write), so the old file stays as it was and no partial file is left.
//
// The name asked for must be a plain file name (pc::IsPlainFileName): one
// with a path, a wildcard or a device name is refused with 5 (access
// denied), as is an existing read-only file, directory or volume label
// (43h00h). One file is written at a time; the handles of other files
// pass through unchanged.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/dos.h"

namespace dos {

class WriteOut {
 public:
  pc::DosResult Create(std::string_view name, uint8_t attr);
  pc::DosResult Write(uint16_t handle, std::span<const uint8_t> bytes);
  pc::DosResult Close(uint16_t handle);

 private:
  bool open_ = false;
  uint16_t error_ = 0;  // of the first write that failed; 39 for one that stopped short
  uint16_t handle_ = 0;
  char target_[13] = {};
  char temporary_[16] = {};  // 5Ah's path, ".\" for the current folder, and the name it adds
};

}  // namespace dos
