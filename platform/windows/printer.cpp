/*
 * Gathers a job's bytes in memory while a printer device context is open, and draws them as pages
 * when the job ends. A non-null dc_ marks the open job: Write opens one when there is none, and
 * EndJob draws it, releases the context and clears dc_, so the next Write begins a new job.
 */
#include "platform/windows/printer.h"

#include <winspool.h>

#include <algorithm>
#include <string>

#include "platform/windows/print_layout.h"

namespace win {
namespace {

constexpr int kLinesPerPage = 66;
constexpr int kColumns = 80;

}  // namespace

Printer::~Printer() { EndJob(); }

pc::DosResult Printer::Write(std::span<const uint8_t> bytes) {
  if (dc_ == nullptr) {
    DWORD size = 0;
    // Called without a buffer only to learn the length; it stays 0 when there is no default
    // printer.
    GetDefaultPrinterW(nullptr, &size);
    if (size == 0) return pc::DosResult::Device(pc::kCritDriveNotReady);
    std::wstring name(size, L'\0');
    if (!GetDefaultPrinterW(name.data(), &size)) {
      return pc::DosResult::Device(pc::kCritDriveNotReady);
    }
    // The size counts the terminating zero, which is dropped here.
    name.resize(size > 0 ? size - 1 : 0);
    HDC dc = CreateDCW(L"WINSPOOL", name.c_str(), nullptr, nullptr);
    if (dc == nullptr) return pc::DosResult::Device(pc::kCritDriveNotReady);
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = L"Zirkomat";
    if (StartDocW(dc, &doc) <= 0) {
      DeleteDC(dc);
      return pc::DosResult::Device(pc::kCritDriveNotReady);
    }
    // Set only once the document has started, so after a failed opening the next Write tries again
    // from the beginning.
    dc_ = dc;
    job_.clear();
  }
  job_.insert(job_.end(), bytes.begin(), bytes.end());
  return pc::DosResult::Ok(static_cast<uint16_t>(std::min<size_t>(bytes.size(), 0xFFFF)));
}

void Printer::EndJob() {
  if (dc_ == nullptr) return;
  const int width = GetDeviceCaps(dc_, HORZRES);
  const int height = GetDeviceCaps(dc_, VERTRES);
  int line_height = std::max(height / kLinesPerPage, 1);
  LOGFONTW lf{};
  // A negative height asks for the height of the characters themselves, not of the cell with its
  // leading.
  lf.lfHeight = -line_height;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  lstrcpyW(lf.lfFaceName, L"Courier New");
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc_, font);
  SIZE one{};
  // On a page 4800 units wide, an M of 70 would need 5600 for 80 columns, so the font is made
  // again with a width of 60.
  if (GetTextExtentPoint32W(dc_, L"M", 1, &one) && one.cx * kColumns > width && one.cx > 0) {
    // Narrower characters of the same height, so that 80 columns fit.
    lf.lfWidth = width / kColumns;
    // A font must not be deleted while selected, so the old one goes back first.
    SelectObject(dc_, old);
    DeleteObject(font);
    font = CreateFontIndirectW(&lf);
    old = SelectObject(dc_, font);
  }
  bool ok = true;
  for (const PrintedPage& page : LayOutPages(job_, kLinesPerPage)) {
    if (!ok || StartPage(dc_) <= 0) {
      ok = false;
      break;
    }
    int y = 0;
    for (const PrintedLine& line : page) {
      TextOutW(dc_, 0, y, reinterpret_cast<const wchar_t*>(line.data()),
               static_cast<int>(line.size()));
      y += line_height;
    }
    if (EndPage(dc_) <= 0) ok = false;
  }
  if (ok) {
    EndDoc(dc_);
  } else {
    // A page that failed to start or end drops the whole document instead of closing it as
    // complete.
    AbortDoc(dc_);
  }
  SelectObject(dc_, old);
  DeleteObject(font);
  DeleteDC(dc_);
  dc_ = nullptr;
  job_.clear();
}

}  // namespace win
