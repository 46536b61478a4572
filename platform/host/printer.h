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
// the first write of a job reports it); a spooler that ended before it had
// read the whole job, whatever its status; one that ends the job with a
// non-zero status or by a signal; and one that takes no byte, or does not
// end once it has read everything, for the time-out. A slow spooler that
// keeps taking bytes is waited for as long as it takes. A job that is
// given up is cancelled: the spooler gets SIGTERM, SIGKILL after a short
// grace, and is reaped. The spooler runs in a process group of its own,
// and the cancel goes to the whole group, so that nothing the spooler
// started stays running (StopProgramGroup). The next write starts a new
// job.
//
// Every write and the wait at the job's end are bounded so: the program
// never hangs on its printer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/pc/dos.h"

namespace host {

// How long a spooler may take no byte of the job, or take to end once it
// has read it all, before the printer counts as not ready.
inline constexpr int kSpoolerTimeoutMs = 10000;
// How long a cancelled spooler has between SIGTERM and SIGKILL.
inline constexpr int kSpoolerGraceMs = 500;

class Printer {
 public:
  explicit Printer(int timeout_ms = kSpoolerTimeoutMs) : timeout_ms_(timeout_ms) {}
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // 21h/40h to handle 4 and 21h/05h: value = the bytes taken (all of them).
  pc::DosResult Write(std::span<const uint8_t> bytes);
  // Ends the job: closes the spooler's input and waits for it to end. Ok
  // when no job is open.
  pc::DosResult EndJob();
  bool JobOpen() const { return pid_ > 0; }

 private:
  bool StartJob();
  bool Send(const std::string& text);
  void CancelJob();
  void CloseJob();
  int Unread() const;

  int timeout_ms_;
  pid_t pid_ = -1;
  int fd_ = -1;         // the write end of the spooler's input, non-blocking
  int unread_fd_ = -1;  // its read end, kept to count what the spooler has not read
};

// The spooler a job would start: lp, else lpr, in an absolute directory
// of the given PATH (never relative to the current directory).
std::optional<std::string> FindSpooler(const char* path_variable);

// Printer bytes as the spooler gets them: code page 437 to UTF-8, with
// TAB, LF, CR and form feed kept.
std::string PrinterText(std::span<const uint8_t> bytes);

}  // namespace host
