// What a backend of the table unit's run time gives the file bookkeeping
// that both builds share (platform/pc/runtime_files.cpp): the system's
// calls on a handle, each returning 0 or the run time's code for the
// failure (a DOS error code, or 150 + the critical-error number). The
// bookkeeping checks the file variable's mode, keeps the pending I/O
// result and turns a transfer of fewer bytes than asked into 100 or 101;
// the calls only ask the system. Not installed: only the backends'
// sources include it.
#pragma once

#include <cstdint>

namespace rt::sys {

// Creates the file name, or truncates an existing one to length 0, and
// opens it for reading and writing at position 0; handle is the system's
// handle on success.
int16_t Create(const char* name, int32_t& handle);
// Opens the existing file name at position 0, for reading only (access
// kOpenRead) or for reading and writing (kOpenReadWrite).
int16_t Open(const char* name, uint8_t access, int32_t& handle);
// Writes, or reads, count bytes at the current position of handle; done
// is the number of bytes moved when the call returns 0.
int16_t Write(int32_t handle, const void* buf, uint16_t count, uint16_t& done);
int16_t Read(int32_t handle, void* buf, uint16_t count, uint16_t& done);
// Sets the current position of handle to the byte offset pos.
int16_t Seek(int32_t handle, int32_t pos);
// The length of the file of handle in bytes, its position unchanged.
int16_t Size(int32_t handle, int32_t& size);
// Closes handle; the handle is gone even when the call fails.
int16_t Close(int32_t handle);

}  // namespace rt::sys
