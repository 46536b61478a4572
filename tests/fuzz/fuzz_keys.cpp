// The terminal's key decoder on arbitrary byte streams with arbitrary
// timing: every byte pair of the input is a chunk length and a pause.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  terminal::KeyDecoder decoder(data[0] & 1);
  int64_t now = 0;
  size_t i = 1;
  while (i < size) {
    const uint8_t pause = data[i++];
    const size_t n = std::min<size_t>(1 + pause % 8, size - i);
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
    now += pause % 120;
    if (auto deadline = decoder.Deadline(); deadline && *deadline <= now) decoder.Timeout(now);
    while (auto key = decoder.Next()) {
      (void)key;
    }
  }
  decoder.Timeout(now + 1000);
  while (decoder.Next()) {
  }
  return 0;
}
