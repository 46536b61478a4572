#include "dbase/check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kCanary = 0xCC;

// Copies of every length up to a few words, between separate areas, with
// canary bytes on both sides of the destination.
TEST(Move16Test, CopiesExactlyCountBytes) {
  for (uint16_t count : {0, 1, 2, 3, 4, 7, 10, 11}) {
    SCOPED_TRACE("count " + std::to_string(count));
    std::array<uint8_t, 16> src;
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(0x40 + i);
    std::array<uint8_t, 20> dest;
    dest.fill(kCanary);
    check::Move16(src.data(), dest.data() + 2, count);
    for (size_t i = 0; i < dest.size(); ++i) {
      const uint8_t want = (i >= 2 && i < 2u + count) ? src[i - 2] : kCanary;
      EXPECT_EQ(dest[i], want) << "byte " << i;
    }
  }
}

// Dest below Src: the areas may overlap, and the result is that of a
// plain move.
TEST(Move16Test, OverlapWithDestBelowSourceIsAMove) {
  for (uint16_t count : {5, 6}) {
    for (int gap : {1, 2, 3}) {
      SCOPED_TRACE("count " + std::to_string(count) + " gap " + std::to_string(gap));
      char buf[16] = "ABCDEFGHIJKLMNO";
      char want[16] = "ABCDEFGHIJKLMNO";
      check::Move16(buf + gap, buf, count);
      std::memmove(want, want + gap, count);
      EXPECT_EQ(std::string(buf), std::string(want));
    }
  }
}

// The copy order itself: the odd byte first, then words, each read whole
// before it is written. Seen where Dest lies one byte above Src (outside
// the contract): a byte-wise forward copy would give "AAAAAA", a move
// "AABCDE".
TEST(Move16Test, OddByteFirstThenWholeWords) {
  char buf[] = "ABCDEF";
  check::Move16(buf, buf + 1, 5);
  EXPECT_EQ(std::string(buf), "AAACCE");
}

}  // namespace
