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

}  // namespace

DosFiles::DosFiles(std::string dir, Faults* faults) : dir_(std::move(dir)), faults_(faults) {}

DosFiles::~DosFiles() {
  for (OpenFile& f : files_) {
    if (f.fd >= 0) Discard(f);
  }
}

void DosFiles::Discard(OpenFile& f) {
  CloseHostFile(f.fd);
  ::unlink(f.temp_path.c_str());
  f = OpenFile{};
  Closed();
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

  // The file it replaces: a regular file that its owner may write, never
  // followed where it is a link. Its permissions go to the new file.
  mode_t mode = 0666 & ~ProcessUmask();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
      return pc::DosResult::Fail(pc::kDosAccessDenied);
    if (protected_ &&
        *protected_ == FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) {
      return pc::DosResult::Fail(pc::kDosAccessDenied);
    }
    mode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    return DosFailure(DosErrorFromErrno(errno));
  }
  if (attribute & kAttrReadOnly) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);

  std::string temp = JoinPath(dir_, "." + leaf + ".XXXXXX");
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return DosFailure(DosErrorFromErrno(errno));
  if (::fchmod(fd, mode) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return DosFailure(DosErrorFromErrno(err));
  }
  files_[handle] = OpenFile{fd, std::move(temp), path, 0};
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
  const uint16_t closed = CloseHostFile(f.fd);
  f.fd = -1;
  if (code == 0) code = closed;
  if (faults_ != nullptr) {
    if (uint16_t injected = faults_->NextClose()) code = injected;
  }
  if (code == 0 && ::rename(f.temp_path.c_str(), f.path.c_str()) != 0)
    code = DosErrorFromErrno(errno);
  if (code != 0) ::unlink(f.temp_path.c_str());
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
