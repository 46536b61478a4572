// A print job's bytes as the printer's pages, without any Windows header:
// the Windows printer (printer.cpp) draws them, the host's unit tests check
// the layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace win {

using PrintedLine = std::u16string;
using PrintedPage = std::vector<PrintedLine>;

// The job laid out on pages of lines_per_page lines (at least 1): LF ends
// a line, a CR is dropped (the viewer ends its lines with CR LF or LF), a
// form feed ends the page, a TAB goes on to the next column that is a
// multiple of 8, every other byte is its code page 437 glyph. A full page
// goes on to the next one. Nothing after the last line or form feed is an
// empty page: a job that ends with a form feed has no blank page behind.
std::vector<PrintedPage> LayOutPages(std::span<const uint8_t> job, int lines_per_page);

}  // namespace win
