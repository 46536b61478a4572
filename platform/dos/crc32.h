// The CRC-32 of the document's check value on DOS, where zlib is not
// linked: the same value as zlib's crc32_z (the CRC of ZIP and PNG,
// reflected polynomial EDB88320h), counted four bits at a time from a
// 16-entry table, so that it costs the tiny model's segment 64 bytes.
#pragma once

#include <cstdint>
#include <span>

namespace dos {

// The CRC-32 of the bytes before (crc; 0 for none) and these.
uint32_t Crc32Update(uint32_t crc, std::span<const uint8_t> bytes);

}  // namespace dos
