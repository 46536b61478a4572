/*
 * Runs small source texts through the parser and the encoder and checks which warnings come out,
 * since a warning is drawn from the source and its encoded document together. The cases come in
 * pairs around each rule: a header key that is misspelt or capitalised against text that merely
 * looks like one, and a line of 257 columns against one of 256.
 */
#include "tools/mkdoc/warnings.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/source.h"

namespace mkdoc {
namespace {

std::vector<std::string> WarningsOf(const std::string& text) {
  const Source source =
      ParseSource(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "s.txt");
  const std::vector<uint8_t> document = EncodeDocument(source);
  return SourceWarnings(source, viewer::Document(document));
}

TEST(SourceWarnings, WhereTheSourceSurelyDoesNotSayWhatWasMeant) {
  const std::string wide256(256, 'x'), wide257(257, 'x');
  struct Case {
    std::string text;
    std::vector<std::string> want;  // the start of each warning
  };
  // Only a header closed by "---" is judged. A tab goes to the next multiple of 8, so 32 tabs and
  // an "x" make 257 columns. Line numbers count the header's lines too.
  const std::vector<Case> cases = {
      {"title: Gut\n---\nText\n", {}},
      {"Nur Text\n---\n", {}},
      {"Title: X\nfile: A.TXT\n---\nText\n",
       {"s.txt:1: warning: header key \"Title\" is not in lower case"}},
      {"TITLE: X\n---\n", {"s.txt:1: warning: header key \"TITLE\" is not in lower case"}},
      {"titel: X\n\n---\nText\n", {"s.txt:1: warning: \"titel\" is no header key"}},
      {"Hinweis: ohne Kopf\nText\n", {}},  // no "---" follows: a text that begins so
      {"x\nTitle: X\n---\n", {}},          // not the first line
      {"~#I" + wide256 + "~07\n", {}},     // markers and escapes take no column
      {wide257 + "\n", {"s.txt:1: warning: the line is 257 columns wide"}},
      {"a\n" + std::string(32, '\t') + "x\n", {"s.txt:2: warning: the line is 257 columns wide"}},
      {"title: T\n---\nkurz\n" + wide257 + "\n",
       {"s.txt:4: warning: the line is 257 columns wide"}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> got = WarningsOf(c.text);
    // Stops the test on a differing count, as the loop indexes both lists.
    ASSERT_EQ(got.size(), c.want.size()) << c.text;
    // Finding the text at position 0 means the warning starts with it; the wording after that is
    // left open.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.want[i], 0), 0u) << got[i];
  }
}

}  // namespace
}  // namespace mkdoc
