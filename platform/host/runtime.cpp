/*
 * Carries out DOS-style file calls, directory searches, heap requests and run-time errors with
 * POSIX calls and the C heap. A file name goes through ResolveDosPath first, and its error is
 * returned before anything is opened; after that the handle is the host's file descriptor itself.
 * One State holds the open file count, the live blocks, the date source and the optional faults.
 * Faults are asked before the host does the work, except in Close. File calls return 0 or a DOS
 * code, while heap errors end the program through RunError and do not return.
 */
#include "platform/host/runtime.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <unordered_map>

#include "platform/host/dos_errors.h"
#include "platform/host/dos_paths.h"
#include "platform/host/host_file.h"
#include "platform/host/runtime_hooks.h"
#include "platform/pc/runtime_system.h"

namespace rt {

using namespace host;

namespace {

constexpr uint8_t kFreshFill = 0xA5;

// open_files changes only on a successful Create or Open and on Close. blocks keeps the size each
// live block was asked for, so that FreeMem can check it. faults is borrowed: it is not deleted
// here and must outlive its use, until SetFaults replaces it.
struct State {
  std::function<Date()> date;
  Faults* faults = nullptr;
  int open_files = 0;
  std::unordered_map<void*, uint16_t> blocks;
};

State& St() {
  // Built on the first call, so the state is ready even for code that runs during static
  // initialization.
  static State state;
  return state;
}

Date HostDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return Date{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint8_t>(tm.tm_mon + 1),
              static_cast<uint8_t>(tm.tm_mday)};
}

// The attributes of a host entry as a directory search reports them.
std::optional<SearchRec> Entry(const std::string& dir, const std::string& name) {
  const std::string path = JoinPath(dir, name);
  struct stat st;
  SearchRec rec;
  rec.name = name;
  // stat follows links, so a link is reported as what it leads to. Only when that fails does lstat
  // tell a dangling link from a name that is not there.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      rec.attr = kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      rec.attr = kArchive;
      rec.size = st.st_size;
    } else {
      rec.attr = kSysFile;
    }
    // This holds for directories too: one without the owner's write bit gets 0x11.
    if ((st.st_mode & S_IWUSR) == 0) rec.attr |= kReadOnly;
  } else if (::lstat(path.c_str(), &st) == 0) {
    rec.attr = kSysFile;  // a link that leads nowhere
  } else {
    return std::nullopt;
  }
  if (!name.empty() && name[0] == '.') rec.attr |= kHidden;
  return rec;
}

// Only the hidden, system and directory bits need leave from the mask; archive and read-only never
// keep an entry out. A hidden directory (0x12) under mask 0x10 leaves 0x02 and is refused, while
// mask 0x12 admits it.
bool Admitted(uint8_t entry_attr, uint8_t mask) {
  return (entry_attr & (kHidden | kSysFile | kDirectory) & ~mask) == 0;
}

// What the injected faults make of a transfer of want bytes: the error they
// give it, or 0 and want cut to the bytes of a short transfer.
int16_t Injected(uint16_t (Faults::*next_error)(), int64_t (Faults::*limit)() const, size_t& want) {
  Faults* faults = St().faults;
  if (faults == nullptr) return 0;
  // An injected error comes first, so the limit is not asked for on a transfer that fails.
  if (uint16_t code = (faults->*next_error)()) return static_cast<int16_t>(code);
  const int64_t bytes = (faults->*limit)();
  // A negative limit means no limit and is ruled out before the cast, which would turn it into a
  // huge number. With want 512, a limit of 100 cuts it to 100 and one of 600 leaves it.
  if (bytes >= 0 && static_cast<uint64_t>(bytes) < want) want = static_cast<size_t>(bytes);
  return 0;
}

}  // namespace

namespace sys {

int16_t Create(const char* name, int32_t& handle) {
  HostPath p = ResolveDosPath(name);
  if (p.error != 0) return static_cast<int16_t>(p.error);
  if (St().faults != nullptr) {
    // Asked after the name has resolved, so a bad name uses up no fault, and before
    // CreateHostFile, so an injected failure leaves the disk untouched.
    if (uint16_t code = St().faults->NextCreate()) return static_cast<int16_t>(code);
  }
  uint16_t error = 0;
  int fd = CreateHostFile(p.path, error);
  if (fd < 0) return static_cast<int16_t>(error);
  handle = fd;
  ++St().open_files;
  return 0;
}

// An existing regular file only: a directory, a device or a pipe is 5, as
// is a read-only file (its owner lacks the write bit) or a symbolic link
// opened for writing. The open never waits for a pipe's other end.
int16_t Open(const char* name, uint8_t access, int32_t& handle) {
  HostPath p = ResolveDosPath(name);
  if (p.error != 0) return static_cast<int16_t>(p.error);
  // Any access other than kOpenRead opens for both reading and writing.
  const bool write = access != kOpenRead;
  const int fd = ::open(
      p.path.c_str(), (write ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return static_cast<int16_t>(DosErrorFromErrno(errno));
  struct stat st;
  const int flags = ::fcntl(fd, F_GETFL);
  // The checks use the open descriptor, not the path, so they concern the very file that was
  // opened. The owner's write bit is tested apart because a privileged process can open a
  // read-only file for writing. O_NONBLOCK served only the open and is cleared for the transfers.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (write && (st.st_mode & S_IWUSR) == 0) ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    ::close(fd);
    return pc::kDosAccessDenied;
  }
  handle = fd;
  ++St().open_files;
  return 0;
}

int16_t Size(int32_t handle, int32_t& size) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return static_cast<int16_t>(DosErrorFromErrno(errno));
  // A size beyond 2,147,483,647 does not fit the result and is reported as that maximum.
  size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
  return 0;
}

int16_t Write(int32_t handle, const void* buf, uint16_t count, uint16_t& done) {
  size_t want = count;
  // On an injected error nothing is written and done keeps the caller's value; Read does the same.
  if (int16_t code = Injected(&Faults::NextWriteError, &Faults::WriteLimit, want)) return code;
  uint16_t error = 0;
  done = static_cast<uint16_t>(WriteHostFile(handle, buf, want, error));
  return static_cast<int16_t>(error);
}

int16_t Read(int32_t handle, void* buf, uint16_t count, uint16_t& done) {
  size_t want = count;
  if (int16_t code = Injected(&Faults::NextReadError, &Faults::ReadLimit, want)) return code;
  uint16_t error = 0;
  done = static_cast<uint16_t>(ReadHostFile(handle, buf, want, error));
  return static_cast<int16_t>(error);
}

int16_t Seek(int32_t handle, int32_t pos) {
  if (::lseek(handle, static_cast<off_t>(pos), SEEK_SET) < 0) {
    return static_cast<int16_t>(DosErrorFromErrno(errno));
  }
  return 0;
}

int16_t Close(int32_t handle) {
  // The descriptor is closed and the count lowered before the faults are asked, so an injected
  // failure leaks no file. Its code replaces the real one.
  uint16_t code = CloseHostFile(handle);
  --St().open_files;
  if (St().faults != nullptr) {
    if (uint16_t injected = St().faults->NextClose()) code = injected;
  }
  return static_cast<int16_t>(code);
}

}  // namespace sys

int OpenFiles() { return St().open_files; }

Date GetDate() { return St().date ? St().date() : HostDate(); }

void SetDateSource(std::function<Date()> source) { St().date = std::move(source); }

uint16_t FindFirst(std::string_view path, uint8_t attr) { return FindFirst(path, attr, nullptr); }

uint16_t FindFirst(std::string_view path, uint8_t attr, SearchRec* found) {
  HostPath p = ResolveDosPath(path);
  if (p.error != 0) return p.error;
  struct stat st;
  // Tested before the volume mask, so a missing directory is path not found whatever the mask.
  if (::stat(p.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return pc::kDosPathNotFound;
  if (attr == kVolumeId) return kDosNoMoreFiles;

  std::optional<SearchRec> best;
  if (p.name.find_first_of("*?") == std::string::npos) {
    if (p.name != "." && p.name != "..") {
      std::optional<SearchRec> e = Entry(p.dir, p.name);
      if (e && Admitted(e->attr, attr)) best = std::move(e);
    }
  } else {
    DIR* d = ::opendir(p.dir.c_str());
    if (d == nullptr) return pc::kDosPathNotFound;
    while (const struct dirent* de = ::readdir(d)) {
      std::string name = de->d_name;
      if (name == "." || name == ".." || !pc::DosWildMatch(p.name, name)) continue;
      // readdir gives names in no set order, so the smallest admitted name so far is kept.
      // Comparing names first saves the stat calls of Entry for names that could not win.
      if (best && name >= best->name) continue;
      std::optional<SearchRec> e = Entry(p.dir, name);
      if (e && Admitted(e->attr, attr)) best = std::move(e);
    }
    ::closedir(d);
  }
  if (!best) return kDosNoMoreFiles;
  if (found != nullptr) *found = std::move(*best);
  return 0;
}

void* GetMem(uint16_t size, Site site) {
  State& s = St();
  if (s.faults != nullptr && !s.faults->NextAllocOk()) RunError(kHeapOverflow, site);
  // malloc(0) may return null, which would pass for a full heap, so an empty request takes one
  // byte. It is still recorded as size 0, and FreeMem must be given 0 for it.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) RunError(kHeapOverflow, site);
  std::memset(block, kFreshFill, size);
  s.blocks[block] = size;
  return block;
}

void FreeMem(void* block, uint16_t size, Site site) {
  State& s = St();
  auto it = s.blocks.find(block);
  // An address not on record and a size other than the one requested both end the program: a block
  // from GetMem(100) cannot be released as 98. Erasing the record below makes a second release
  // fail here instead of reaching free.
  if (it == s.blocks.end() || it->second != size) RunError(kInvalidPointer, site);
  s.blocks.erase(it);
  std::free(block);
}

size_t LiveBlocks() { return St().blocks.size(); }

void RunError(uint8_t code, Site site) {
  std::fflush(stdout);
  // Code 5 at unit 0x12, call 3 prints "Runtime error 005 at 0012:0003."
  std::printf("Runtime error %03u at %04X:%04X.\n", static_cast<unsigned>(code),
              static_cast<unsigned>(site.unit), static_cast<unsigned>(site.call));
  std::fflush(stdout);
  // exit runs the atexit handlers and static destructors, but not the destructors of locals in the
  // calling functions.
  std::exit(code);
}

void SetFaults(Faults* faults) { St().faults = faults; }

}  // namespace rt
