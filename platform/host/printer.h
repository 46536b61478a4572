// The standard printer (handle 4, INT 21h functions 40h and 05h) as the
// host's print spooler.
//
// A print job starts with its first write: the printer starts "lp", or
// "lpr" where there is no lp, found on PATH, and feeds it the job on its
// standard input (its standard output and error go to /dev/null, so that
// nothing it says lands on the screen). The bytes are converted from code
// page 437 to UTF-8 through the screen's glyph table (pc::Cp437ToUtf8),
// because today's text queues expect UTF-8; TAB, LF, CR and the form feed
// stay as they are.
//
// The job ends at a write whose last byte is a form feed (0x0C): that is
// the page end a DOS program sends when its printout is complete, as a
// character of its own (function 05h) after its last line. A form feed
// inside a write is a page break within the job. EndJob ends a job too,
// and so does the printer's destructor.
//
// A printer that is not ready is a critical error, "drive not ready"
// (pc::DosResult::Device(pc::kCritDriveNotReady)): no spooler on PATH (so
// the first write of a job reports it), a spooler that stopped before the
// job was complete (it refused the job, or the pipe broke), or one that
// ends the job with a non-zero status. A failed job is cancelled; the next
// write starts a new one.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/pc/dos.h"

namespace host {

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // 21h/40h to handle 4 and 21h/05h: value = the bytes taken (all of them).
  pc::DosResult Write(std::span<const uint8_t> bytes);
  // Ends the job: closes the spooler's input and waits for it. Ok when no
  // job is open.
  pc::DosResult EndJob();
  bool JobOpen() const { return pid_ > 0; }

 private:
  bool StartJob();
  void CancelJob();
  bool SpoolerGone();

  pid_t pid_ = -1;
  int fd_ = -1;
};

// The spooler a job would start: lp, else lpr, on the given PATH.
std::optional<std::string> FindSpooler(const char* path_variable);

// Printer bytes as the spooler gets them: code page 437 to UTF-8, with
// TAB, LF, CR and form feed kept.
std::string PrinterText(std::span<const uint8_t> bytes);

}  // namespace host
