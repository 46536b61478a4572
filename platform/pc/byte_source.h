// Read-only bytes reached by their offset, a stretch at a time: how a
// program reaches a document that it shows without holding all of it.
//
// A source hands out one stretch at a time, which holds the byte asked for
// and stays valid until the next Fetch. Where the stretch begins and how
// long it is are the source's business: a file read through a window of
// fixed size, bytes in memory (the whole of them), or memory reached
// through segment:offset addresses (up to the end of a segment). A reader
// that walks forward asks again only when it leaves the stretch; the
// stretches of a window source begin a little before the byte asked for,
// so the few bytes of look-behind a walk needs are there too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace pc {

// The bytes from offset `begin` on; bytes[0] is the byte at `begin`.
struct Stretch {
  uint32_t begin = 0;
  std::span<const uint8_t> bytes;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The number of bytes.
  virtual uint32_t Size() const = 0;
  // A stretch that holds the byte at `at` (at < Size()). A source that
  // cannot read its bytes any more throws.
  virtual Stretch Fetch(uint32_t at) = 0;
};

// Where a window of `window` bytes for a read of `at` begins: `behind`
// bytes before it where there are so many, and no later than the last
// window of a source of `size` bytes.
inline uint32_t WindowStart(uint32_t at, uint32_t size, uint32_t window, uint32_t behind) {
  uint32_t begin = at > behind ? at - behind : 0;
  if (size > window) begin = std::min(begin, size - window);
  return begin;
}

// Bytes in memory, all in one stretch (the first 4 GB of them).
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes)
      : bytes_(bytes.first(std::min<size_t>(bytes.size(), UINT32_MAX))) {}
  uint32_t Size() const override { return static_cast<uint32_t>(bytes_.size()); }
  Stretch Fetch(uint32_t) override { return {0, bytes_}; }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace pc
