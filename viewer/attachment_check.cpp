// The parts of the attachment that need no library: the trailer read, the
// check over the viewer's reads, the counted lines. Every build compiles
// them, the DOS program too, with a CRC-32 of its own.
#include <algorithm>
#include <cstring>

#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/line_codes.h"

namespace viewer {
namespace {

uint64_t ReadLittle(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return v;
}

bool HasMagic(std::span<const uint8_t> at) {
  return at.size() >= kTrailerMagic.size() &&
         std::equal(kTrailerMagic.begin(), kTrailerMagic.end(), at.begin());
}

}  // namespace

CheckedDocument::CheckedDocument(pc::ByteSource& reads, pc::ByteSource& rest,
                                 std::optional<uint32_t> crc, CrcUpdate update)
    : reads_(reads), rest_(rest), crc_(crc), update_(update) {}

void CheckedDocument::Fold(const pc::Stretch& s) {
  // Folds only the bytes that continue the running value. With folded_ at 100, a stretch of bytes
  // 80 to 179 adds its last 80. One already folded, one beyond a gap, or the empty one held before
  // the first fetch adds nothing; Whole fills gaps later.
  if (folded_ < s.begin || folded_ - s.begin >= s.bytes.size()) return;
  const auto bytes = s.bytes.subspan(folded_ - s.begin);
  running_ = update_(running_, bytes);
  folded_ += static_cast<uint32_t>(bytes.size());
}

// Each fetch folds the stretch before it, not the one it returns. Once Whole has decided, or
// without a check value, it only passes reads on.
pc::Stretch CheckedDocument::Fetch(uint32_t at) {
  // The stretch handed out last is still valid until this fetch.
  if (!decided_ && crc_) Fold(held_);
  held_ = reads_.Fetch(at);
  return held_;
}

bool CheckedDocument::Whole(bool holds_lines) {
  // The first answer stands; a later call's argument has no effect.
  if (decided_) return !damaged_;
  decided_ = true;
  if (crc_ && holds_lines) {
    // No further fetch has folded the last stretch handed out, so it is done here before `rest_`
    // is read.
    Fold(held_);
    for (const uint32_t size = Size(); folded_ < size;) {
      const pc::Stretch s = rest_.Fetch(folded_);
      const uint32_t before = folded_;
      Fold(s);
      if (folded_ == before) break;  // a source that gives nothing: not whole
      rest_read_ += folded_ - before;
    }
  }
  // The size comparison catches a loop that broke off early. When the lines already failed, the
  // CRC does not matter and nothing was read for it.
  damaged_ = !holds_lines || (crc_ && (folded_ != Size() || running_ != *crc_));
  return !damaged_;
}

Trailer ReadTrailer(std::span<const uint8_t> tail, uint64_t image_size) {
  Trailer t;
  // Callers make sure that the image is at least as long as the trailer, so the subtraction cannot
  // wrap. An image of 1,020 bytes with a 20-byte trailer and a length of 300 puts the document at
  // 700.
  auto placed = [&](size_t trailer_size, uint64_t length) {
    t.trailer_size = trailer_size;
    if (length > image_size - trailer_size) {
      t.kind = Trailer::Kind::kDamaged;
      return false;
    }
    t.kind = Trailer::Kind::kPlaced;
    t.offset = image_size - trailer_size - length;
    t.length = length;
    return true;
  };
  if (image_size >= kTrailerSize && tail.size() >= kTrailerSize) {
    const auto v = tail.last(kTrailerSize);
    // Digits 3 to 9 are taken as unknown versions with a trailer of this size and reported as
    // damaged, rather than as no trailer.
    if (HasMagic(v) && v[7] >= '2' && v[7] <= '9') {
      if (v[7] != kTrailerVersion) {
        t.kind = Trailer::Kind::kDamaged;
        t.trailer_size = kTrailerSize;
        return t;
      }
      if (placed(kTrailerSize, ReadLittle(v.subspan(8, 8))))
        t.crc = static_cast<uint32_t>(ReadLittle(v.subspan(16, 4)));
      return t;
    }
  }
  // Reached by images too short for the longer trailer as well as by those where it was not found.
  if (image_size >= kTrailerSizeVersion1 && tail.size() >= kTrailerSizeVersion1) {
    const auto v = tail.last(kTrailerSizeVersion1);
    if (HasMagic(v) && v[7] == '1') placed(kTrailerSizeVersion1, ReadLittle(v.subspan(8, 8)));
  }
  return t;
}

bool HoldsItsLines(const Document& document) {
  if (document.Size() < kTextOffset) return false;
  const Pos end = document.TextSize();
  Pos p = 0;
  for (uint32_t left = document.LineCount(); left > 0;) {
    const Pos cr = document.Find(kCR, p, end);
    if (cr >= end) return false;
    // A CR byte alone does not prove a line end: EndsLine judges it by the byte before. At the
    // very start there is no such byte, and the CR counts.
    if (cr == 0 || EndsLine(document.At(cr - 1), kCR)) --left;
    p = cr + 1;
  }
  return true;
}

bool HoldsItsLines(std::span<const uint8_t> document) {
  if (document.size() < kTextOffset) return false;
  // The count is stored low byte first: the bytes 02 01 mean 258 lines.
  uint32_t left = static_cast<uint32_t>(document[kHeaderSize] | document[kHeaderSize + 1] << 8);
  const uint8_t* p = document.data() + kTextOffset;
  const uint8_t* const end = document.data() + document.size();
  while (left > 0) {
    const void* cr = std::memchr(p, kCR, static_cast<size_t>(end - p));
    if (!cr) return false;
    const uint8_t* at = static_cast<const uint8_t*>(cr);
    // The first test keeps at[-1] from reaching back into the bytes before the text.
    if (at == document.data() + kTextOffset || EndsLine(at[-1], kCR)) --left;
    p = at + 1;
  }
  return true;
}

}  // namespace viewer
