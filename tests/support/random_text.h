// Random lines for the property tests, from a seeded engine so that every
// run draws the same cases. A line is drawn character by character from an
// alphabet; a run code (0xFF) drawn from it may be given the two bytes a
// run stores behind it, its count and its repeated byte, from sets of
// their own, so that a test reaches the runs it means to.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The bytes that follow a drawn 0xFF: a count from `counts` (every byte
// when empty) and a repeated byte from `bytes`.
struct RunTail {
  std::string_view counts;
  std::string_view bytes;
};

class RandomText {
 public:
  explicit RandomText(uint32_t seed) : rng_(seed) {}

  // A number from 0 to n - 1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  char Pick(std::string_view alphabet) {
    return alphabet[Below(static_cast<uint32_t>(alphabet.size()))];
  }

  // length characters from alphabet, each 0xFF followed by its run tail
  // when one is given.
  std::string Line(std::string_view alphabet, uint32_t length, const RunTail* tail = nullptr) {
    std::string line;
    for (uint32_t i = 0; i < length; ++i) {
      const char c = Pick(alphabet);
      line += c;
      if (c == '\xFF' && tail != nullptr) {
        line += tail->counts.empty() ? static_cast<char>(Below(256)) : Pick(tail->counts);
        line += Pick(tail->bytes);
      }
    }
    return line;
  }

  // count lines of 0 to max_length - 1 characters each.
  std::vector<std::string> Lines(uint32_t count, std::string_view alphabet, uint32_t max_length,
                                 const RunTail* tail = nullptr) {
    std::vector<std::string> lines;
    for (uint32_t l = 0; l < count; ++l) lines.push_back(Line(alphabet, Below(max_length), tail));
    return lines;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace test
