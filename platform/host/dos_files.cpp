#include "platform/host/dos_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/host/dos_errors.h"
#include "platform/host/dos_names.h"
#include "platform/host/host_file.h"

namespace host {

namespace {

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;

}  // namespace

DosFiles::DosFiles(std::string dir, Faults* faults) : dir_(std::move(dir)), faults_(faults) {
  fds_.fill(-1);
}

DosFiles::~DosFiles() {
  for (int& fd : fds_) {
    if (fd >= 0) CloseHostFile(fd);
    fd = -1;
  }
}

pc::DosResult DosFiles::Create(std::string_view name, uint8_t attribute) {
  if (!IsPlainFileName(name) || !IsDosFileName(name) || (attribute & (kAttrVolume | kAttrDirectory)) != 0) {
    return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
  uint16_t handle = kFirstHandle;
  while (handle < kHandleLimit && fds_[handle] >= 0) ++handle;
  if (handle == kHandleLimit) return pc::DosResult::Fail(pc::kDosTooManyOpenFiles);
  if (faults_ != nullptr) {
    if (uint16_t code = faults_->NextCreate()) return DosFailure(code);
  }
  std::optional<std::string> entry = FindEntryNoCase(dir_, name);
  std::string path = entry ? *entry : std::string(name);
  if (dir_ != ".") path = dir_ + "/" + path;
  uint16_t error = 0;
  int fd = CreateHostFile(path, error);
  if (fd < 0) return DosFailure(error);
  if (attribute & kAttrReadOnly) {
    struct stat st;
    if (::fstat(fd, &st) == 0) ::fchmod(fd, st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH) & 07777);
  }
  fds_[handle] = fd;
  return pc::DosResult::Ok(handle);
}

pc::DosResult DosFiles::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  if (handle >= kHandleLimit || fds_[handle] < 0) return pc::DosResult::Fail(pc::kDosInvalidHandle);
  int fd = fds_[handle];
  // CX holds the count: at most 65535 bytes go out in one call.
  size_t count = bytes.size() > 0xFFFF ? 0xFFFF : bytes.size();
  if (faults_ != nullptr) {
    if (uint16_t code = faults_->NextWriteError()) return DosFailure(code);
    int64_t limit = faults_->WriteLimit();
    if (limit >= 0 && static_cast<uint64_t>(limit) < count) count = static_cast<size_t>(limit);
  }
  if (bytes.empty()) {
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd, pos) != 0) return DosFailure(DosErrorFromErrno(errno));
    return pc::DosResult::Ok(0);
  }
  uint16_t error = 0;
  size_t done = WriteHostFile(fd, bytes.data(), count, error);
  if (error != 0 && done == 0) return DosFailure(error);
  return pc::DosResult::Ok(static_cast<uint16_t>(done));
}

pc::DosResult DosFiles::Close(uint16_t handle) {
  if (handle >= kHandleLimit || fds_[handle] < 0) return pc::DosResult::Fail(pc::kDosInvalidHandle);
  int fd = fds_[handle];
  fds_[handle] = -1;
  uint16_t code = CloseHostFile(fd);
  if (faults_ != nullptr) {
    if (uint16_t injected = faults_->NextClose()) code = injected;
  }
  return code == 0 ? pc::DosResult::Ok() : DosFailure(code);
}

int DosFiles::OpenHandles() const {
  int n = 0;
  for (int fd : fds_) n += fd >= 0 ? 1 : 0;
  return n;
}

}  // namespace host
