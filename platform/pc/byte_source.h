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
#include <cstring>
#include <memory>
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

// Bytes in memory served through a window of fixed size, as a file is
// read: for tests and fuzzing of the readers behind such a window. Each
// stretch is a copy in a heap block of its own size, freed by the next
// Fetch, so that a reader that strays outside its stretch, or keeps one
// too long, is caught by the address sanitizer.
class WindowedBytes final : public ByteSource {
 public:
  WindowedBytes(std::span<const uint8_t> bytes, uint32_t window, uint32_t behind)
      : bytes_(bytes.first(std::min<size_t>(bytes.size(), UINT32_MAX))),
        window_(std::max<uint32_t>(window, 1)),
        behind_(std::min(behind, window_ - 1)) {}
  uint32_t Size() const override { return static_cast<uint32_t>(bytes_.size()); }
  Stretch Fetch(uint32_t at) override {
    ++fetches_;
    const uint32_t begin = WindowStart(at, Size(), window_, behind_);
    const size_t length = std::min<size_t>(window_, bytes_.size() - begin);
    auto copy = std::make_unique<uint8_t[]>(length);
    std::memcpy(copy.get(), bytes_.data() + begin, length);
    copy_ = std::move(copy);
    return {begin, std::span<const uint8_t>(copy_.get(), length)};
  }
  int Fetches() const { return fetches_; }

 private:
  std::span<const uint8_t> bytes_;
  uint32_t window_;
  uint32_t behind_;
  std::unique_ptr<uint8_t[]> copy_;
  int fetches_ = 0;
};

}  // namespace pc
