// DOS paths on the host. DOS compares names without regard to letter case
// (platform/pc/dos_names.h); the host does not. A DOS name therefore
// resolves to an existing directory entry of any case, and a new file takes
// the name as given. Names are not cut to 8.3: the host's long names stay
// usable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc/dos_names.h"

namespace host {

// The host path of name in the host directory dir: dir, one "/" and name
// ("." gives "./name", so the path never looks like a bare command name);
// an empty dir gives name as it is.
std::string JoinPath(std::string_view dir, std::string_view name);

// The entry of the host directory dir ("." for the current one) that is
// name: an entry of exactly that name, else the first entry, in byte order,
// equal to it without regard to case. Nothing when there is none or the
// directory cannot be read.
std::optional<std::string> FindEntryNoCase(const std::string& dir, std::string_view name);

// A DOS path as host paths.
struct HostPath {
  uint16_t error = 0;  // 0, or 3 (path not found) when the path cannot name an entry
  std::string dir;     // the directory, as a host path ("." for the current one)
  std::string name;    // the last component: the existing entry's name, or as given
  std::string path;    // dir and name joined: what the host calls open() with
};

// Resolves a DOS path. "\" and "/" both separate components. A drive C:
// (either case) is the host file system, the current drive; any other
// drive letter does not exist (3). A leading separator starts at the host
// root. Each directory component resolves without regard to case and must
// be an existing directory (else 3); "." and ".." are kept as they are;
// repeated separators count as one. The last component resolves without
// regard to case when an entry of that name exists. An empty last
// component (an empty path, a trailing separator) is 3; so is a wildcard
// in a directory component.
HostPath ResolveDosPath(std::string_view dos_path);

}  // namespace host
