// A test double of the document's reader: bytes in memory served through a
// window, as a file is read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "platform/pc/byte_source.h"

namespace test {

// Bytes in memory served through a window of fixed size, as a file is
// read: for tests and fuzzing of the readers behind such a window. Each
// stretch is a copy in a heap block of its own size, freed by the next
// Fetch, so that a reader that strays outside its stretch, or keeps one
// too long, is caught by the address sanitizer.
class WindowedBytes final : public pc::ByteSource {
 public:
  WindowedBytes(std::span<const uint8_t> bytes, uint32_t window, uint32_t behind)
      : bytes_(bytes.first(std::min<size_t>(bytes.size(), UINT32_MAX))),
        window_(std::max<uint32_t>(window, 1)),
        behind_(std::min(behind, window_ - 1)) {}
  uint32_t Size() const override { return static_cast<uint32_t>(bytes_.size()); }
  pc::Stretch Fetch(uint32_t at) override {
    ++fetches_;
    const uint32_t begin = pc::WindowStart(at, Size(), window_, behind_);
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

}  // namespace test
