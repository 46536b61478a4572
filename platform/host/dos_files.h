// The file part of the DOS services on the host (INT 21h functions 3Ch,
// 40h and 3Eh), as a DOS program's file write-out needs it. A class that
// implements pc::DosHost forwards Create, Write and Close here.
//
// Files live in one directory, the process's current directory unless one
// is given; a created file can reach no other place. Create takes a plain
// file name only (pc::IsPlainFileName): a name with "/", "\" or ":", a
// "..", an empty name or a device name (CON, PRN, AUX, NUL, COM1 to COM9,
// LPT1 to LPT9, CLOCK$, with any extension, in any case) is refused with
// 5 (access denied); so is a name that is not of the DOS 8.3 form
// (pc::IsDosFileName). The name resolves without regard to letter case:
// an existing entry of any case is the file to replace, a new file takes
// the name as given. A read-only file (no owner write bit), a directory, a
// device or pipe, or a symbolic link of that name is refused with 5 and
// left as it is.
//
// A created file is written into a new file of its own in the same
// directory, and takes the place of the old one only at its close, when
// every write took all its bytes and the close succeeded. An existing file
// this process may not write (faccessat) is refused with 5 before any new
// file is made. The new file gets the old one's permission bits without
// setuid, setgid and sticky (a new name those of the process's umask), and
// its owner and group where the process may give them (as root always). It
// has no name while it is written where the system makes unnamed files
// (O_TMPFILE), and gets a hidden one (".NAME.xxxxxx") only at the close;
// elsewhere it has the hidden name from the start. A hidden name is
// registered for removal by a fatal signal (temporary_files.h), so that
// neither way leaves a file behind. At the close the file is synced,
// renamed over the old one and the folder synced. On any failure (a write that fails or
// stops short, a failed close, a failure injected into one) the new file is
// removed and the close reports the failure: the old file stays as it was,
// and no partial file is ever left under the name. A handle still open
// when the DosFiles ends is discarded so too.
//
// Handles are those of a DOS program with FILES=20: 5 to 19, the lowest
// free one first; a 16th open file is 4 (too many open files). An unknown
// handle is 6. Device errors (150 and more: write-protected, drive not
// ready) come back as pc::DosResult::Device so that the machine asks the
// critical-error handler; a write that stops short because the disk is
// full is a success with the smaller count, as on DOS, and its file is not
// kept (its close fails with 39, disk full).
#pragma once

#include <signal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/faults.h"
#include "platform/host/shown_file.h"
#include "platform/pc/dos_host.h"

namespace host {

class DosFiles {
 public:
  static constexpr uint16_t kFirstHandle = 5;
  static constexpr uint16_t kHandleLimit = 20;  // handles are below this

  // dir: the host directory the files live in; "." follows the process's
  // current directory at every call. faults: may be null.
  explicit DosFiles(std::string dir = ".", Faults* faults = nullptr);
  ~DosFiles();  // closes every handle still open
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  void SetFaults(Faults* faults) { faults_ = faults; }
  // Create refuses (5, access denied) to open this file under any name:
  // the file the viewer shows is never written over.
  void Protect(const FileId& id) { protected_ = id; }

  // 21h/3Ch: creates or truncates name; value = the handle. Attribute bit 0
  // makes the file read-only once it is created (the new handle can still
  // write it); bits 3 (volume label) and 4 (directory) are refused with 5;
  // hidden, system and archive have no host counterpart and are ignored.
  pc::DosResult Create(std::string_view name, uint8_t attribute);
  // 21h/40h; value = bytes written, of at most 65535 asked (the count is
  // a 16-bit register). No bytes truncates the file at the current
  // position, as DOS does.
  pc::DosResult Write(uint16_t handle, std::span<const uint8_t> bytes);
  // 21h/3Eh. The handle is free afterwards even when the close fails.
  pc::DosResult Close(uint16_t handle);

  int OpenHandles() const;

 private:
  std::optional<FileId> protected_;
  std::string dir_;
  Faults* faults_;
  // An open file: the descriptor of the new file, its hidden name (empty
  // while it has none) and that name's slot (temporary_files.h), the path
  // it replaces at the close, and the first failure met while writing it.
  struct OpenFile {
    int fd = -1;
    std::string temp_path;
    int slot = -1;
    std::string path;
    std::string leaf;  // its name in the folder
    uint16_t failure = 0;
  };
  void Discard(OpenFile& f);
  void DropName(OpenFile& f);

  std::array<OpenFile, kHandleLimit> files_;  // per handle; fd -1 is free
  // SIGXFSZ is held back while a file is open, so that a file-size limit
  // is a failed write (host_file.h); the mask before the first one opened.
  int held_ = 0;
  sigset_t old_mask_{};
  void Opened();
  void Closed();
};

}  // namespace host
