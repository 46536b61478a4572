// The standard printer on Windows: the default Windows printer, through
// its spooler, in a form every printer prints: the job's lines drawn page
// by page in a fixed-pitch font (Courier New, 66 lines a page, narrowed
// where 80 columns would not fit the page's width), as the system's own
// drivers take it whatever the printer (raw text reaches only printers
// that read text). The job is opened at its first byte: no default
// printer, or one that refuses the job, is a printer that is not ready
// (the first write fails as DOS's would, and the viewer rings). The
// bytes are laid out (print_layout.h) and drawn when the job ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/pc/dos.h"

namespace win {

class Printer {
 public:
  Printer() = default;
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  pc::DosResult Write(std::span<const uint8_t> bytes);
  // Draws the job's pages and closes it; nothing when no job is open.
  void EndJob();
  bool JobOpen() const { return dc_ != nullptr; }

 private:
  HDC dc_ = nullptr;
  std::vector<uint8_t> job_;
};

}  // namespace win
