// The table unit's creation and closing on any descriptor: every byte of
// the DbStruktur comes from the input (Felder of any value, names of any
// length byte, any type and size, a file variable that may look open), and
// so does the file name, from letters that make device names, wildcards,
// drives and folders. Whatever the bytes, DbCreate returns a code, and:
//   - a descriptor that looks open is refused (181) and left byte for byte;
//   - more fields than MaxFelder, a device name or a wildcard: the code
//     says so and nothing is created;
//   - a table that was created is 32 * Felder + 34 bytes, and DbClose gives
//     back its record buffer and its file;
//   - no block and no file stays behind, and the folder holds at most the
//     one table.
// Input: the descriptor's bytes, then the name's.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbase/dbase.h"
#include "platform/host/runtime.h"
#include "platform/pc/dos_names.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

// The target's scratch folder, with a folder SUB in it, made at the first
// input and removed when the process ends.
const std::string& Folder() {
  static const std::string& dir = []() -> const std::string& {
    const std::string& d = fuzz::ScratchFolder("fuzz_dbcreate");
    ::mkdir((d + "/SUB").c_str(), 0755);
    return d;
  }();
  return dir;
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "SUB") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_dbcreate: %s\n", what);
    std::abort();
  }
}

// The name: a drive, the scratch folder, a folder picked by the first byte,
// then letters. Never a path outside the scratch folder.
std::string Name(const uint8_t* p, size_t n) {
  struct Prefix {
    const char* drive;
    const char* folder;
  };
  static const Prefix kPrefix[] = {{"", "/"},    {"", "/SUB\\"},  {"", "\\sub/"},
                                   {"C:", "\\"}, {"c:", "/SUB/"}, {"X:", "/"}};
  static const char kLetters[] = "ACDEFGLMNOPRSTUXKIB0123456789$.*? _";
  const Prefix& prefix = kPrefix[n == 0 ? 0 : p[0] % (sizeof kPrefix / sizeof kPrefix[0])];
  std::string name = prefix.drive + Folder() + prefix.folder;
  if (n == 0) return name + "T.DBF";
  for (size_t i = 1; i < n && i < 16; ++i) name += kLetters[p[i] % (sizeof kLetters - 1)];
  return name;
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool IsDevice(const std::string& s) {
  return pc::IsDosDeviceName(s.substr(s.find_last_of("\\/:") + 1));
}

// The one file in the scratch folder or in SUB, or "".
std::string OnlyFile() {
  const std::vector<std::string> here = Files(Folder());
  const std::vector<std::string> sub = Files(Folder() + "/SUB");
  if (here.size() + sub.size() != 1) return "";
  return Folder() + (here.empty() ? "/SUB/" + sub[0] : "/" + here[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dbase::DbStruktur d;
  std::memset(&d, 0xA5, sizeof d);
  const size_t take = size < sizeof d ? size : sizeof d;
  std::memcpy(&d, data, take);
  // A file variable that looks open must not name one of this process's
  // own files; a real caller's open table is tested below.
  if (d.Datei.mode == rt::kModeInOut && d.Datei.handle >= 0 && d.Datei.handle < 1024)
    d.Datei.handle += 1024;
  const std::string name = Name(data + take, size - take);
  const bool looked_open = rt::IsOpen(d.Datei);
  const dbase::DbStruktur before = d;

  dbase::DbPointer p = &d;
  const int16_t r = dbase::DbCreate(p, name);
  Check(p == &d, "the handle is never replaced");
  if (looked_open) {
    Check(r == dbase::DbSchonOffen, "an open descriptor is refused");
    Check(std::memcmp(&before, &d, sizeof d) == 0, "an open descriptor is left as it is");
    Check(OnlyFile().empty(), "a refused creation makes no file");
    return 0;
  }
  if (before.Felder > dbase::MaxFelder) Check(r == dbase::DbZuVieleFelder, "too many fields");
  if (before.Felder <= dbase::MaxFelder) {
    if (HasWildcard(name))
      Check(r == 3, "a wildcard names no file");
    else if (IsDevice(name))
      Check(r == 5, "a device holds no table");
  }
  const bool open = rt::IsOpen(d.Datei);
  if (r == 0) {
    Check(open, "a created table is open");
    Check(rt::LiveBlocks() == 1, "a created table has its record buffer");
    struct stat st;
    const std::string file = OnlyFile();
    Check(!file.empty() && ::stat(file.c_str(), &st) == 0 &&
              st.st_size == static_cast<off_t>(32 * d.Felder + 34),
          "a created table is one file of 32 * Felder + 34 bytes");
  } else if (!open) {
    Check(rt::LiveBlocks() == 0, "a failed creation allocates nothing");
  }
  if (open) {
    Check(before.Felder <= dbase::MaxFelder && !HasWildcard(name) && !IsDevice(name),
          "only a good name is opened");
    dbase::DbClose(p);
  }
  (void)rt::IOResult();
  Check(rt::LiveBlocks() == 0, "no block stays behind");
  Check(rt::OpenFiles() == 0, "no file stays open");
  const std::vector<std::string> made = Files(Folder());
  const std::vector<std::string> sub = Files(Folder() + "/SUB");
  Check(made.size() + sub.size() <= (open ? 1u : 0u), "at most the one table was made");
  for (const std::string& f : made) std::remove((Folder() + "/" + f).c_str());
  for (const std::string& f : sub) std::remove((Folder() + "/SUB/" + f).c_str());
  return 0;
}
