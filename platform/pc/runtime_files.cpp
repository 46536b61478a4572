// The file variables of the table unit's run time and its pending I/O
// result, shared by both builds (platform/pc/runtime.h): the checks of a
// file variable's mode and the codes of the run time itself here, the
// system's calls in the backend (platform/pc/runtime_system.h). Uses
// nothing of the C or C++ library, so that the freestanding DOS build
// compiles it as the host's does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/runtime.h"
#include "platform/pc/runtime_system.h"

namespace rt {

namespace {

int16_t in_out_res = 0;

void Fail(int16_t code) {
  if (code != 0) in_out_res = code;
}

bool CheckOpen(const File& f) {
  if (IsOpen(f)) return true;
  Fail(kFileNotOpen);
  return false;
}

}  // namespace

bool IsOpen(const File& f) {
  return (f.mode == kModeInOut || f.mode == kModeInput) && f.handle >= 0;
}

void Assign(File& f, std::string_view name) {
  name = name.substr(0, kMaxFileName);
  for (size_t i = 0; i < sizeof f.name; ++i) f.name[i] = i < name.size() ? name[i] : '\0';
  f.handle = -1;
  f.mode = kModeClosed;
  f.rec_size = 1;
}

namespace {

// Closes an open f; false (102) when f is not bound.
bool CloseFirst(File& f) {
  if (f.mode == kModeInOut || f.mode == kModeInput) {
    Close(f);
  } else if (f.mode != kModeClosed) {
    Fail(kFileNotBound);
    return false;
  }
  return true;
}

}  // namespace

void Rewrite(File& f) {
  if (!CloseFirst(f)) return;
  f.name[kMaxFileName] = '\0';
  int32_t handle = -1;
  if (const int16_t code = sys::Create(f.name, handle)) {
    Fail(code);
    return;
  }
  f.handle = handle;
  f.mode = kModeInOut;
  f.rec_size = 1;
}

void Reset(File& f, uint8_t access) {
  if (!CloseFirst(f)) return;
  f.name[kMaxFileName] = '\0';
  int32_t handle = -1;
  if (const int16_t code = sys::Open(f.name, access, handle)) {
    Fail(code);
    return;
  }
  f.handle = handle;
  f.mode = access == kOpenRead ? kModeInput : kModeInOut;
  f.rec_size = 1;
}

void BlockWrite(File& f, const void* buf, uint16_t count) {
  if (!CheckOpen(f)) return;
  if (f.mode == kModeInput) {
    Fail(pc::kDosAccessDenied);
    return;
  }
  uint16_t done = 0;
  if (const int16_t code = sys::Write(f.handle, buf, count, done)) {
    Fail(code);
  } else if (done < count) {
    Fail(kShortWrite);
  }
}

void BlockRead(File& f, void* buf, uint16_t count) {
  if (!CheckOpen(f)) return;
  uint16_t done = 0;
  if (const int16_t code = sys::Read(f.handle, buf, count, done)) {
    Fail(code);
  } else if (done < count) {
    Fail(kShortRead);
  }
}

void Seek(File& f, int32_t pos) {
  if (!CheckOpen(f)) return;
  Fail(sys::Seek(f.handle, pos));
}

int32_t FileSize(File& f) {
  if (!CheckOpen(f)) return -1;
  int32_t size = -1;
  if (const int16_t code = sys::Size(f.handle, size)) {
    Fail(code);
    return -1;
  }
  return size;
}

void Close(File& f) {
  if (!CheckOpen(f)) return;
  const int32_t handle = f.handle;
  f.handle = -1;
  f.mode = kModeClosed;
  Fail(sys::Close(handle));
}

int16_t IOResult() {
  const int16_t code = in_out_res;
  in_out_res = 0;
  return code;
}

int16_t InOutRes() { return in_out_res; }

void SetInOutRes(int16_t code) { in_out_res = code; }

}  // namespace rt
