// The write-out's INT 21h calls: 43h00h (attributes), 5Ah (create a file
// of a unique name), 40h (write), 3Eh (close), 56h (rename), 41h (delete).
#include "platform/dos/write_out.h"

#include "platform/dos/dos_call.h"
#include "platform/pc/dos_names.h"

namespace dos {
namespace {

// 43h00h: the attributes of name, or the DOS error (2: no such file).
bool Attributes(const char* name, uint16_t& attributes, uint16_t& error) {
  Regs r;
  r.ax = 0x4300;
  r.dx = Near(name);
  if (Int21(r)) {
    error = r.ax;
    return false;
  }
  attributes = r.cx;
  return true;
}

// 5Ah: a new file of a unique name in the folder `path` names, a path that
// ends in a backslash (here always the current folder, ".\"), the name
// added to path; its handle, or 0.
uint16_t CreateUnique(char* path, uint16_t attr, uint16_t& error) {
  Regs r;
  r.ax = 0x5A00;
  r.cx = attr;
  r.dx = Near(path);
  if (Int21(r)) {
    error = r.ax;
    return 0;
  }
  return r.ax;
}

uint16_t CloseFile(uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Int21(r) ? r.ax : 0;
}

uint16_t Delete(const char* name) {
  Regs r;
  r.ax = 0x4100;
  r.dx = Near(name);
  return Int21(r) ? r.ax : 0;
}

// 56h: from to to (ES:DI, ES is the program's segment).
uint16_t Rename(const char* from, const char* to) {
  Regs r;
  r.ax = 0x5600;
  r.dx = Near(from);
  r.di = Near(to);
  return Int21(r) ? r.ax : 0;
}

// ".\", the current folder as 5Ah takes it, into path.
void SetCurrentFolder(char* path) {
  path[0] = '.';
  path[1] = '\\';
  path[2] = '\0';
}

}  // namespace

pc::DosResult WriteOut::Create(std::string_view name, uint8_t attr) {
  if (open_ || !pc::IsPlainFileName(name) || name.size() >= sizeof target_)
    return pc::DosResult::Fail(pc::kDosAccessDenied);
  for (size_t i = 0; i < name.size(); ++i) target_[i] = name[i];
  target_[name.size()] = '\0';
  uint16_t attributes = 0, error = 0;
  if (Attributes(target_, attributes, error)) {
    if ((attributes & (pc::kAttrReadOnly | pc::kAttrVolume | pc::kAttrDirectory)) != 0)
      return pc::DosResult::Fail(pc::kDosAccessDenied);
  } else if (error != pc::kDosFileNotFound) {
    return pc::DosResult::Fail(error);
  }
  SetCurrentFolder(temporary_);
  const uint16_t handle = CreateUnique(temporary_, attr, error);
  if (handle == 0) return pc::DosResult::Fail(error);
  open_ = true;
  error_ = 0;
  handle_ = handle;
  return pc::DosResult::Ok(handle);
}

pc::DosResult WriteOut::Write(uint16_t handle, std::span<const uint8_t> bytes) {
  const uint16_t count = static_cast<uint16_t>(bytes.size() > 0xFFFF ? 0xFFFF : bytes.size());
  // After a write that failed or stopped short the file is not kept:
  // nothing more goes to the disk, and the write reports what a full disk
  // does, no byte written.
  if (open_ && handle == handle_ && error_ != 0) return pc::DosResult::Ok(0);
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.dx = Near(bytes.data());
  const bool carry = Int21(r);
  if (open_ && handle == handle_) {
    if (carry) {
      error_ = r.ax;
    } else if (r.ax < count) {
      error_ = pc::kDosDiskFull;
    }
  }
  return carry ? pc::DosResult::Fail(r.ax) : pc::DosResult::Ok(r.ax);
}

pc::DosResult WriteOut::Close(uint16_t handle) {
  if (!open_ || handle != handle_) {
    const uint16_t error = CloseFile(handle);
    return error != 0 ? pc::DosResult::Fail(error) : pc::DosResult::Ok();
  }
  open_ = false;
  uint16_t error = CloseFile(handle);
  if (error == 0) error = error_;
  if (error == 0) {
    uint16_t attributes = 0;
    if (Attributes(target_, attributes, error)) {
      // The old file aside under a name of its own, the new one in its
      // place, then the old one gone.
      char aside[sizeof temporary_] = {};
      SetCurrentFolder(aside);
      const uint16_t h = CreateUnique(aside, 0, error);
      if (h != 0) {
        CloseFile(h);
        Delete(aside);
        error = Rename(target_, aside);
        if (error == 0) {
          error = Rename(temporary_, target_);
          if (error == 0) {
            Delete(aside);
            return pc::DosResult::Ok();
          }
          Rename(aside, target_);
        }
      }
    } else if (error == pc::kDosFileNotFound) {
      error = Rename(temporary_, target_);
      if (error == 0) return pc::DosResult::Ok();
    }
  }
  Delete(temporary_);
  return pc::DosResult::Fail(error);
}

}  // namespace dos
