// The table unit's run time on Windows: the system's calls beneath the
// shared file bookkeeping (runtime_system.h) over Win32 file handles, the
// local date, the directory search and the heap. The I/O result codes are
// the DOS codes the other builds give (dos_host.h's DosError). A run-time
// error's location is the call site the caller names, as on the host.
#include "platform/pc/runtime.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/pc/runtime_system.h"
#include "platform/windows/dos_host.h"
#include "platform/windows/files.h"

namespace rt {
namespace {

constexpr uint8_t kFreshFill = 0xA5;
constexpr uint16_t kNoMoreFiles = 18;

// Maps each live block to the size it was requested with; GetMem adds entries, and FreeMem checks
// and removes them.
std::unordered_map<void*, uint16_t>& Blocks() {
  static std::unordered_map<void*, uint16_t> blocks;
  return blocks;
}

// Windows handles have only 32 significant bits, so they survive in an int32_t; going through
// intptr_t extends the sign again on 64-bit systems.
HANDLE AsHandle(int32_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

int16_t Code(DWORD error) { return static_cast<int16_t>(win::DosError(error)); }

// Each special attribute needs its own bit in the mask: a hidden folder is admitted only with both
// kDirectory and kHidden. Other attributes, such as read-only, do not matter.
bool Admitted(DWORD attributes, uint8_t mask) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (mask & kDirectory) == 0) return false;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0 && (mask & kHidden) == 0) return false;
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0 && (mask & kSysFile) == 0) return false;
  return true;
}

}  // namespace

namespace sys {

int16_t Create(const char* name, int32_t& handle) {
  const std::wstring path = win::Wide(name);
  const DWORD existing = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so it must be ruled out first, or a name that does
  // not exist yet would look like a read-only folder.
  if (existing != INVALID_FILE_ATTRIBUTES &&
      (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return pc::kDosAccessDenied;
  }
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Code(GetLastError());
  handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
  return 0;
}

// An existing file only: a folder, a device or a read-only file opened
// for writing is 5.
int16_t Open(const char* name, uint8_t access, int32_t& handle) {
  const std::wstring path = win::Wide(name);
  const bool write = access != kOpenRead;
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES &&
      ((existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
       (write && (existing & FILE_ATTRIBUTE_READONLY) != 0))) {
    return pc::kDosAccessDenied;
  }
  // A file opened for reading lets others write to it; one opened for writing lets others only
  // read.
  HANDLE h = CreateFileW(path.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                         FILE_SHARE_READ | (write ? 0 : FILE_SHARE_WRITE), nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Code(GetLastError());
  // A device name can open without an error, so the type is checked again on the open handle,
  // which is closed before the refusal.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return pc::kDosAccessDenied;
  }
  handle = static_cast<int32_t>(reinterpret_cast<intptr_t>(h));
  return 0;
}

int16_t Size(int32_t handle, int32_t& size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(AsHandle(handle), &length)) return Code(GetLastError());
  // A larger size is capped: a file of 3 GB reports 2147483647.
  size = length.QuadPart > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length.QuadPart);
  return 0;
}

int16_t Write(int32_t handle, const void* buf, uint16_t count, uint16_t& done) {
  DWORD written = 0;
  const BOOL ok = WriteFile(AsHandle(handle), buf, count, &written, nullptr);
  // Set before the result is looked at, so the caller has the count on failure too.
  done = static_cast<uint16_t>(written);
  if (!ok) {
    const DWORD e = GetLastError();
    // A full disk returns 0 like a success, so the caller has to compare done with count to notice
    // it.
    if (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) return 0;  // a short write
    return Code(e);
  }
  return 0;
}

int16_t Read(int32_t handle, void* buf, uint16_t count, uint16_t& done) {
  DWORD got = 0;
  const BOOL ok = ReadFile(AsHandle(handle), buf, count, &got, nullptr);
  done = static_cast<uint16_t>(got);
  // Reading at the end of the file is no error: the result is 0 with done 0.
  if (!ok && GetLastError() != ERROR_HANDLE_EOF) return Code(GetLastError());
  return 0;
}

int16_t Seek(int32_t handle, int32_t pos) {
  LARGE_INTEGER to;
  // Counted from the start of the file. A position past the end is accepted; a negative one fails
  // and returns its code.
  to.QuadPart = pos;
  if (!SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN)) return Code(GetLastError());
  return 0;
}

int16_t Close(int32_t handle) {
  if (!CloseHandle(AsHandle(handle))) return Code(GetLastError());
  return 0;
}

}  // namespace sys

Date GetDate() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return Date{now.wYear, static_cast<uint8_t>(now.wMonth), static_cast<uint8_t>(now.wDay)};
}

uint16_t FindFirst(std::string_view path, uint8_t attr) {
  // A search for the volume label alone finds nothing, without touching the disk.
  if (attr == kVolumeId) return kNoMoreFiles;
  const std::wstring pattern = win::Wide(std::string(path));
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Only a missing folder has its own code; every other failure counts as no match.
    return e == ERROR_PATH_NOT_FOUND ? static_cast<uint16_t>(pc::kDosPathNotFound) : kNoMoreFiles;
  }
  uint16_t result = kNoMoreFiles;
  do {
    const std::wstring name = found.cFileName;
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (name == L"." || name == L"..") continue;
    if (Admitted(found.dwFileAttributes, attr)) {
      result = 0;
      break;
    }
  } while (FindNextFileW(find, &found));
  // Only whether a match exists is returned, so the search is closed here and nothing stays open
  // for a later call.
  FindClose(find);
  return result;
}

[[noreturn]] void RunError(uint8_t code, Site site) {
  std::fflush(stdout);
  // Code 7 at unit 1, call 26 prints "Runtime error 007 at 0001:001A."; the code is also the exit
  // status.
  std::printf("Runtime error %03u at %04X:%04X.\n", static_cast<unsigned>(code),
              static_cast<unsigned>(site.unit), static_cast<unsigned>(site.call));
  std::fflush(stdout);
  std::exit(code);
}

void* GetMem(uint16_t size, Site site) {
  // A request for 0 bytes still gets a block of 1, as malloc(0) may return null, which would be
  // taken for a full heap. Its recorded size stays 0, so it must be freed with 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) RunError(kHeapOverflow, site);
  // Fresh memory is filled with a nonzero byte, so callers must set what they read.
  std::memset(block, kFreshFill, size);
  Blocks()[block] = size;
  return block;
}

void FreeMem(void* block, uint16_t size, Site site) {
  auto it = Blocks().find(block);
  // An unknown address, null, a second release or a size other than the one requested ends the
  // program here, before free is reached.
  if (it == Blocks().end() || it->second != size) RunError(kInvalidPointer, site);
  Blocks().erase(it);
  std::free(block);
}

}  // namespace rt
