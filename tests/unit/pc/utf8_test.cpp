/*
 * Checks the UTF-8 decoder against a table of sound and broken sequences, then runs encoder and
 * decoder against each other over the code point range. The table fixes the status for each kind
 * of fault and how many bytes the decoder reports for it.
 */
#include "platform/pc/utf8.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(Utf8, DecodesEachSequenceOrSaysWhyNot) {
  struct Case {
    std::string bytes;
    Utf8Status status;
    char32_t cp;
    size_t length;
  };
  using S = Utf8Status;
  // A cut-short length stops before the byte that does not fit: F0 9F 'A' gives 2, which leaves
  // the A to be decoded afresh. Input that merely ends too early is kIncomplete instead.
  const Case cases[] = {
      {"A", S::kOk, 'A', 1},
      {"\xC3\xA4x", S::kOk, 0xE4, 2},
      {"\xE2\x94\x80", S::kOk, 0x2500, 3},
      {"\xF0\x9F\x98\x80", S::kOk, 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", S::kOk, 0x10FFFF, 4},
      {"\x80", S::kStrayContinuation, 0, 1},
      {"\xBF", S::kStrayContinuation, 0, 1},
      {"\xC0\x80", S::kInvalidByte, 0, 1},
      {"\xC1\xBF", S::kInvalidByte, 0, 1},
      {"\xF5\x80\x80\x80", S::kInvalidByte, 0, 1},
      {"\xFF", S::kInvalidByte, 0, 1},
      {"\xE2\x94", S::kIncomplete, 0, 2},
      {"\xF0", S::kIncomplete, 0, 1},
      {"\xE2"
       "A",
       S::kCutShort, 0, 1},
      {"\xF0\x9F"
       "A",
       S::kCutShort, 0, 2},
      {"\xE0\x80\xAF", S::kOverlong, 0x2F, 3},
      {"\xF0\x8F\xBF\xBF", S::kOverlong, 0xFFFF, 4},
      {"\xED\xA0\x80", S::kSurrogate, 0xD800, 3},
      {"\xED\xBF\xBF", S::kSurrogate, 0xDFFF, 3},
      {"\xF4\x90\x80\x80", S::kBeyondUnicode, 0x110000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const Utf8Char u = DecodeUtf8(c.bytes);
    EXPECT_EQ(u.status, c.status);
    // These four yield no whole sequence, so their code point is not compared. Overlong, surrogate
    // and too large forms still report the value their bits spell, as E0 80 AF gives 0x2F.
    if (c.status != S::kStrayContinuation && c.status != S::kInvalidByte &&
        c.status != S::kIncomplete && c.status != S::kCutShort) {
      EXPECT_EQ(uint32_t{u.cp}, uint32_t{c.cp});
    }
    EXPECT_EQ(u.length, c.length);
  }
}

// Every code point outside the surrogates encodes to the sequence that
// decodes back to it, at its own length.
TEST(Utf8, EncodeAndDecodeAgreeOnEveryCodePoint) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string bytes;
    AppendUtf8(bytes, cp);
    const size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    // ASSERT ends the test at the first mismatch, where EXPECT could report over a million.
    ASSERT_EQ(bytes.size(), want) << std::hex << uint32_t{cp};
    const Utf8Char u = DecodeUtf8(bytes);
    ASSERT_EQ(u.status, Utf8Status::kOk) << std::hex << uint32_t{cp};
    ASSERT_EQ(uint32_t{u.cp}, uint32_t{cp});
    ASSERT_EQ(u.length, want);
  }
}

}  // namespace
}  // namespace pc
