/*
 * Checks how stored lines are decoded into plain text, as CR-ended bytes in a LineBuffer and as
 * UTF-8 for a pipe. Decode builds a two-line document, decodes its first line and returns the
 * bytes held in the buffer. The table goes through the modes, and the later tests cover lines
 * longer than the buffer and whole documents.
 */
#include "viewer/plain_text.h"

#include <gtest/gtest.h>

#include "tests/support/doc_builder.h"
#include "viewer/plain_text_utf8.h"

namespace viewer {
namespace {

// The second line starts with n, so the check on pl.next proves that decoding stopped exactly
// behind the first line's end. The count is the full decoded length, while the returned string has
// only the stored bytes.
std::string Decode(const std::string& line, uint8_t mode, uint32_t* count = nullptr) {
  auto bytes = testdoc::Make({line, "next"});
  Document doc(bytes);
  LineBuffer buf;
  PlainLine pl = DecodePlainLine(doc, 0, mode, buf);
  if (count) *count = pl.count;
  EXPECT_EQ(doc.At(pl.next), 'n') << "next line start " << pl.next;
  return std::string(reinterpret_cast<const char*>(buf.bytes()), pl.stored);
}

TEST(DecodePlainLine, WorkedExamples) {
  struct Case {
    std::string line;
    uint8_t mode;
    std::string out;
  };
  // Only kModeSearch expands a TAB, up to the next multiple of 8: after "ab" that is 6 blanks. A
  // TAB or ~ repeated by a run is plain text in each mode. A count byte of 0x0D is a count of 13
  // and not the end of the line.
  const Case cases[] = {
      {"~41Hello", kModeWriteOut, "Hello\r"},
      {"~41Hello", kModeRaw, "~41Hello\r"},
      {"~#Iabc", kModeWriteOut, "abc\r"},
      {"ab~#7cd", kModeSearch, "abcd\r"},
      {"~#X", kModeWriteOut, "~#X\r"},
      {"~4G", kModeWriteOut, "~G\r"},
      {"~ab", kModeWriteOut, "\r"},
      {"~Fe", kModeWriteOut, "\r"},
      {"~00~11~22", kModeWriteOut, "\r"},
      {"~", kModeWriteOut, "~\r"},
      {"~~41", kModeWriteOut, "~~41\r"},
      {"ab\tc", kModeSearch, "ab      c\r"},
      {"\tc", kModeSearch, "        c\r"},
      {"ab\tc", kModeWriteOut, "ab\tc\r"},
      {"ab\tc", kModeRaw, "ab\tc\r"},
      {std::string("\xFF\x05x", 3), kModeWriteOut, "xxxxx\r"},
      {std::string("\xFF\x05x", 3), kModeRaw, "xxxxx\r"},
      {std::string("\xFF\x03\t", 3), kModeSearch, "\t\t\t\r"},
      {std::string("\xFF\x03~41", 5), kModeSearch, "~~~41\r"},
      {std::string("\xFF\x03~41", 5), kModeRaw, "~~~41\r"},
      {std::string("\xFF\x00-", 3), kModeWriteOut, std::string(256, '-') + "\r"},
      {std::string("\xFF\x0D=", 3), kModeWriteOut, std::string(13, '=') + "\r"},
      {"", kModeWriteOut, "\r"},
      {"~4\xFF", kModeWriteOut, "~\xFF\r"},  // a failing byte never starts a run
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line) + " mode " + std::to_string(c.mode));
    uint32_t count = 0;
    EXPECT_EQ(Decode(c.line, c.mode, &count), c.out);
    EXPECT_EQ(count, c.out.size());
  }
}

TEST(DecodePlainLine, LongLinesNeverLeaveTheBuffer) {
  // Three runs of 256: 768 bytes and the CR.
  std::string line = std::string(
      "\xFF\x00"
      "a\xFF\x00"
      "b\xFF\x00"
      "c",
      9);
  uint32_t count = 0;
  std::string out = Decode(line, 0x54, &count);
  EXPECT_EQ(count, 769u);
  EXPECT_EQ(out.size(), LineBuffer::kBytes);
  // Index 510 is in the second run, and only two characters follow, so the buffer ends at 512
  // bytes while the count goes on to 769.
  EXPECT_EQ(out.substr(510, 4), "bb");
}

// The document's text for a pipe: glyphs in UTF-8, TAB kept, an LF for each
// line's CR; a CR that a run repeats, and the byte 0x0A, show as glyphs.
TEST(DecodeDocumentUtf8, GivesGlyphsAndOneLfALine) {
  auto bytes = testdoc::Make({"~07a\tb\x81", std::string("\xFF\x02\x0D\x0A", 4), "~#1z"});
  Document doc(bytes);
  std::string out;
  int pieces = 0;
  EXPECT_TRUE(DecodeDocumentUtf8(doc, kModeWriteOut, [&](std::string_view piece) {
    out += piece;
    ++pieces;
    return true;
  }));
  EXPECT_EQ(out, "a\tb\u00FC\n\u266A\u266A\u25D9\nz\n");
  // The whole short text arrives in one piece, not one for each line.
  EXPECT_EQ(pieces, 1);
  // A write that fails stops the walk.
  EXPECT_FALSE(DecodeDocumentUtf8(doc, kModeWriteOut, [](std::string_view) { return false; }));
}

}  // namespace
}  // namespace viewer
