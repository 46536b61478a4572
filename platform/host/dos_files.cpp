#include "platform/host/dos_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/host/dos_errors.h"
#include "platform/host/dos_paths.h"
#include "platform/host/host_file.h"
#include "platform/host/temporary_files.h"

namespace host {

namespace {

using pc::kAttrDirectory;
using pc::kAttrReadOnly;
using pc::kAttrVolume;

mode_t ProcessUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A hidden name beside the file it is to replace: ".LEAF." and six random
// letters or digits.
std::string TemporaryName(const std::string& dir, const std::string& leaf) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  if (::getentropy(random, sizeof random) != 0) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter * 40503u;
    for (size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string name = "." + leaf + ".";
  for (unsigned char r : random) name.push_back(kLetters[r % (sizeof kLetters - 1)]);
  return JoinPath(dir, name);
}

// The new file without a name, where the system makes such files (Linux's
// O_TMPFILE on most file systems) and can name it later (linkat through
// /proc/self/fd); -1 otherwise.
int OpenUnnamed(const std::string& dir) {
#ifdef O_TMPFILE
  static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_name) return -1;
  return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
  (void)dir;
  return -1;
#endif
}

// Gives the unnamed file on fd the hidden name path.
bool NameUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The folder's entries on the disk: after a rename, so that the new name
// survives a crash as the file's bytes do.
void SyncFolder(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new hidden name for the file, registered for removal by a fatal signal
// before it exists; make(path) brings it into being (false with errno set,
// EEXIST to try another name).
template <class Make>
uint16_t NewHiddenName(const std::string& dir, const std::string& leaf, int& slot,
                       std::string& path, Make make) {
  for (int tries = 0; tries < 16; ++tries) {
    path = TemporaryName(dir, leaf);
    slot = RegisterTemporaryFile(path);
    if (slot < 0) return pc::kDosTooManyOpenFiles;
    if (make(path)) return 0;
    const int err = errno;
    ForgetTemporaryFile(slot);
    slot = -1;
    if (err != EEXIST) return DosErrorFromErrno(err);
  }
  return pc::kDosAccessDenied;
}

}  // namespace

DosFiles::DosFiles(std::string dir, Faults* faults) : dir_(std::move(dir)), faults_(faults) {}

DosFiles::~DosFiles() {
  for (OpenFile& f : files_) {
    if (f.fd >= 0) Discard(f);
  }
}

void DosFiles::Discard(OpenFile& f) {
  CloseHostFile(f.fd);
  DropName(f);
  f = OpenFile{};
  Closed();
}

// The hidden name, where the new file has one, removed.
void DosFiles::DropName(OpenFile& f) {
  if (f.temp_path.empty()) return;
  ::unlink(f.temp_path.c_str());
  ForgetTemporaryFile(f.slot);
  f.slot = -1;
  f.temp_path.clear();
}

void DosFiles::Opened() {
  if (held_++ == 0) HoldFileSizeSignal(old_mask_);
}

void DosFiles::Closed() {
  if (--held_ == 0) ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

pc::DosResult DosFiles::Create(std::string_view name, uint8_t attribute) {
  if (!pc::IsPlainFileName(name) || !pc::IsDosFileName(name) ||
      (attribute & (kAttrVolume | kAttrDirectory)) != 0) {
    return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
  uint16_t handle = kFirstHandle;
  while (handle < kHandleLimit && files_[handle].fd >= 0) ++handle;
  if (handle == kHandleLimit) return pc::DosResult::Fail(pc::kDosTooManyOpenFiles);
  if (faults_ != nullptr) {
    if (uint16_t code = faults_->NextCreate()) return DosFailure(code);
  }
  const std::optional<std::string> entry = FindEntryNoCase(dir_, name);
  const std::string leaf = entry ? *entry : std::string(name);
  const std::string path = JoinPath(dir_, leaf);

  // The file it replaces: a regular file that its owner may write and this
  // process may write, never followed where it is a link. Its permission
  // bits (without setuid, setgid and sticky), owner and group go to the new
  // file.
  mode_t mode = 0666 & ~ProcessUmask();
  struct stat st {};
  const bool replaces = ::lstat(path.c_str(), &st) == 0;
  if (replaces) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0 ||
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
      return pc::DosResult::Fail(pc::kDosAccessDenied);
    if (protected_ &&
        *protected_ == FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) {
      return pc::DosResult::Fail(pc::kDosAccessDenied);
    }
    mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    return DosFailure(DosErrorFromErrno(errno));
  }
  if (attribute & kAttrReadOnly) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);

  OpenFile f;
  f.path = path;
  f.leaf = leaf;
  f.fd = OpenUnnamed(dir_);
  if (f.fd < 0) {
    const uint16_t code = NewHiddenName(dir_, leaf, f.slot, f.temp_path, [&](const std::string& p) {
      f.fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      return f.fd >= 0;
    });
    if (code != 0) {
      f.temp_path.clear();
      return DosFailure(code);
    }
  }
  // The owner and group where this process may give them (root always;
  // another user its own groups); the mode after them, as a change of
  // owner may clear bits.
  if (replaces && ::fchown(f.fd, st.st_uid, st.st_gid) != 0) {
    const int ignored = ::fchown(f.fd, static_cast<uid_t>(-1), st.st_gid);
    (void)ignored;
  }
  if (::fchmod(f.fd, mode) != 0) {
    const int err = errno;
    ::close(f.fd);
    DropName(f);
    return DosFailure(DosErrorFromErrno(err));
  }
  files_[handle] = std::move(f);
  Opened();
  return pc::DosResult::Ok(handle);
}

pc::DosResult DosFiles::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  if (handle >= kHandleLimit || files_[handle].fd < 0)
    return pc::DosResult::Fail(pc::kDosInvalidHandle);
  OpenFile& f = files_[handle];
  auto failed = [&](uint16_t code) {
    if (f.failure == 0) f.failure = code;
  };
  // CX holds the count: at most 65535 bytes go out in one call.
  const size_t asked = bytes.size() > 0xFFFF ? 0xFFFF : bytes.size();
  size_t count = asked;
  if (faults_ != nullptr) {
    if (uint16_t code = faults_->NextWriteError()) {
      failed(code);
      return DosFailure(code);
    }
    int64_t limit = faults_->WriteLimit();
    if (limit >= 0 && static_cast<uint64_t>(limit) < count) count = static_cast<size_t>(limit);
  }
  if (bytes.empty()) {
    off_t pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(f.fd, pos) != 0) {
      const uint16_t code = DosErrorFromErrno(errno);
      failed(code);
      return DosFailure(code);
    }
    return pc::DosResult::Ok(0);
  }
  uint16_t error = 0;
  const size_t done = WriteHostFile(f.fd, bytes.data(), count, error);
  if (error != 0) {
    failed(error);
    if (done == 0) return DosFailure(error);
  }
  if (done < asked) failed(pc::kDosDiskFull);
  return pc::DosResult::Ok(static_cast<uint16_t>(done));
}

pc::DosResult DosFiles::Close(uint16_t handle) {
  if (handle >= kHandleLimit || files_[handle].fd < 0)
    return pc::DosResult::Fail(pc::kDosInvalidHandle);
  OpenFile& f = files_[handle];
  uint16_t code = f.failure;
  // The bytes are on the disk before the new file takes the old one's place.
  if (code == 0 && ::fsync(f.fd) != 0 && errno != EINVAL) code = DosErrorFromErrno(errno);
  // An unnamed file gets its hidden name now, just before the rename.
  if (code == 0 && f.temp_path.empty()) {
    code = NewHiddenName(dir_, f.leaf, f.slot, f.temp_path,
                         [&](const std::string& p) { return NameUnnamed(f.fd, p); });
    if (code != 0) f.temp_path.clear();
  }
  const uint16_t closed = CloseHostFile(f.fd);
  f.fd = -1;
  if (code == 0) code = closed;
  if (faults_ != nullptr) {
    if (uint16_t injected = faults_->NextClose()) code = injected;
  }
  if (code == 0 && ::rename(f.temp_path.c_str(), f.path.c_str()) != 0)
    code = DosErrorFromErrno(errno);
  if (code == 0) {
    ForgetTemporaryFile(f.slot);
    SyncFolder(dir_);
  } else {
    DropName(f);
  }
  f = OpenFile{};
  Closed();
  return code == 0 ? pc::DosResult::Ok() : DosFailure(code);
}

int DosFiles::OpenHandles() const {
  int n = 0;
  for (const OpenFile& f : files_) n += f.fd >= 0 ? 1 : 0;
  return n;
}

}  // namespace host
