#include "dbase/disk.h"

#include <cstdint>

#include "platform/pc/runtime.h"

namespace disk {

namespace {

// Normal files and read-only, hidden, system and archive ones.
constexpr uint8_t kFileMask = rt::kReadOnly | rt::kHidden | rt::kSysFile | rt::kArchive;
static_assert(kFileMask == 0x27);

constexpr std::string_view::size_type kMaxName = rt::kMaxFileName;

}  // namespace

bool FileExist(std::string_view Name) {
  Name = Name.substr(0, kMaxName);
  if (rt::FindFirst(Name, kFileMask) != 0) return false;
  if (Name.find('*') != std::string_view::npos) return false;
  if (Name.find('?') != std::string_view::npos) return false;
  return true;
}

}  // namespace disk
