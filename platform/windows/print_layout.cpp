/*
 * Turns a job's bytes into pages in one pass: characters gather in a line, lines in a page, and
 * full or ended pages move to the result.
 */
#include "platform/windows/print_layout.h"

#include <algorithm>

#include "platform/pc/cp437.h"

namespace win {

std::vector<PrintedPage> LayOutPages(std::span<const uint8_t> job, int lines_per_page) {
  const size_t per_page = static_cast<size_t>(std::max(lines_per_page, 1));
  std::vector<PrintedPage> pages;
  PrintedPage page;
  PrintedLine line;
  // Tells a begun line from none, so a last line without LF is kept, while a final LF adds no
  // further line.
  bool line_open = false;
  auto end_line = [&] {
    page.push_back(line);
    line.clear();
    line_open = false;
    if (page.size() == per_page) {
      pages.push_back(std::move(page));
      page.clear();
    }
  };
  auto end_page = [&] {
    if (line_open) end_line();
    if (!page.empty()) pages.push_back(std::move(page));
    page.clear();
  };
  for (uint8_t b : job) {
    switch (b) {
      case 0x0A:
        end_line();
        break;
      case 0x0D:
        break;
      case 0x0C:
        end_page();
        break;
      case 0x09:
        line_open = true;
        // At least one space is added: column 3 goes to 8, and column 8 to 16.
        do {
          line.push_back(u' ');
        } while (line.size() % 8 != 0);
        break;
      default:
        line_open = true;
        line.push_back(static_cast<char16_t>(pc::Cp437ToUnicode(b)));
        break;
    }
  }
  end_page();
  return pages;
}

}  // namespace win
