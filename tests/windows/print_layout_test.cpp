// The Windows printer's pages (platform/windows/print_layout.h), checked on
// the host.
#include "platform/windows/print_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Pages = std::vector<win::PrintedPage>;

// Each job is laid out whole and compared page by page. In the TAB case x stands in column 0, y in
// column 8, and the two TABs after y pass 16 to put z in column 24.
TEST(PrintLayoutTest, LinesPagesTabsAndGlyphs) {
  struct Case {
    const char* what;
    std::string job;
    // With 66 no job here fills a page, so only a form feed can split it; with 2 the line count
    // does.
    int lines_per_page;
    // An empty list means no page at all, unlike a page of empty lines.
    Pages pages;
  } cases[] = {
      {"CR LF lines, the closing form feed", "eins\r\nzwei\r\n\f", 66, {{u"eins", u"zwei"}}},
      {"LF lines, no form feed, an open last line", "a\nb", 66, {{u"a", u"b"}}},
      {"a full page goes on", "1\n2\n3\n", 2, {{u"1", u"2"}, {u"3"}}},
      {"a full page then the form feed: no blank page", "1\n2\n\f", 2, {{u"1", u"2"}}},
      {"a form feed inside", "a\n\fb\n\f", 66, {{u"a"}, {u"b"}}},
      {"blank lines are lines", "\n\nx\n", 66, {{u"", u"", u"x"}}},
      {"TAB to the next multiple of 8", "x\ty\t\tz\n", 66, {{u"x       y               z"}}},
      {"code page 437 glyphs", "\x84\xE1\xC9\x01\n", 66, {{u"\u00E4\u00DF\u2554\u263A"}}},
      {"an empty job", "", 66, {}},
      {"only a form feed", "\f", 66, {}},
  };
  for (const Case& c : cases) {
    // The conversion to uint8_t keeps codes above 7Fh, such as 84h, even where char is signed.
    const std::vector<uint8_t> job(c.job.begin(), c.job.end());
    EXPECT_EQ(win::LayOutPages(job, c.lines_per_page), c.pages) << c.what;
  }
}

}  // namespace
