// A document in the program's memory beyond its own segment, read through
// a window in the program's segment: the viewer's code reaches only its
// own segment, so each stretch it reads is a copy of up to 4 KB of the far
// bytes, taken from a segment:offset address whose offset is below 16.
#pragma once

#include <cstdint>

#include "platform/dos/far.h"
#include "platform/pc/byte_source.h"

namespace dos {

class FarBytes final : public pc::ByteSource {
 public:
  static constexpr uint32_t kWindow = 4096;
  static constexpr uint32_t kBehind = 256;

  // size bytes from the linear address `linear` on.
  FarBytes(uint32_t linear, uint32_t size) : linear_(linear), size_(size) {}

  uint32_t Size() const override { return size_; }
  pc::Stretch Fetch(uint32_t at) override {
    const uint32_t begin = pc::WindowStart(at, size_, kWindow, kBehind);
    const uint32_t length = size_ - begin < kWindow ? size_ - begin : kWindow;
    const FarAddress from = Normalized(linear_ + begin);
    FarRead(window_, from.segment, from.offset, static_cast<uint16_t>(length));
    return {begin, std::span<const uint8_t>(window_, length)};
  }

 private:
  uint32_t linear_;
  uint32_t size_;
  uint8_t window_[kWindow];
};

}  // namespace dos
