// Unit Disk: the toolbox's disk and directory routines.
#pragma once

#include <string_view>

namespace disk {

// True when a file of that name exists: a normal, read-only, hidden,
// system or archive file (search mask 0x27), not a directory or a volume
// label. Only the first 79 characters of Name count. The directory is
// searched first, also for a name with a wildcard, but a name holding "*"
// or "?" never counts as existing, even when files match it.
bool FileExist(std::string_view Name);

}  // namespace disk
