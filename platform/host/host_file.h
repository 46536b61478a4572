// The host calls behind the DOS file services: create or truncate, write,
// read and close on a host descriptor, each failure as a DOS failure code.
// Shared by DosFiles and the table unit's run time.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Creates the file, or truncates an existing one to length 0, open for
// reading and writing; returns the descriptor, or -1 with error set.
// An existing entry is refused with 5 (access denied), and left as it is,
// when it is not a regular file (a directory in the way, a device, a
// pipe), when it is a symbolic link (a DOS program knows no links and must
// not write through one), or when it is read-only: its owner lacks the
// write bit. That check is made here on the mode, so it holds also for a
// process running as root, whom the host lets write anyway.
int CreateHostFile(const std::string& path, uint16_t& error);

// Writes count bytes; returns how many were written. A write that stops
// because the disk is full returns the shorter count with error 0, as DOS
// does; any other host failure sets error (EFBIG: see below).
size_t WriteHostFile(int fd, const void* data, size_t count, uint16_t& error);

// A write beyond the file-size limit (ulimit -f) fails with EFBIG and
// raises SIGXFSZ, whose default action ends the program. A caller that
// must live on holds the signal back while it writes (HoldFileSizeSignal,
// which saves the mask to restore); WriteHostFile then takes the signal
// its write raised off again, and the write is a failure like any other.
void HoldFileSizeSignal(sigset_t& old_mask);
void TakeBackFileSizeSignal();

// Reads up to count bytes, fewer at the end of the file; error as above.
size_t ReadHostFile(int fd, void* data, size_t count, uint16_t& error);

// Closes the descriptor; returns 0 or the failure code. The descriptor is
// gone in either case.
uint16_t CloseHostFile(int fd);

}  // namespace host
