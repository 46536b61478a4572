// The viewer as a DOS program: shows the document that lies behind its
// segment in its own image (viewer_layout.h), on the BIOS and DOS.
//
// The document is checked as on POSIX: before the first screen, that it
// is there and ends with its padding; after the first screen, as the
// index pass reads it, its check value (the trailer behind it, which
// mkdoc attach --dos writes: viewer/attachment.h) and its line count. A
// damaged document is taken off the screen, one line says so, and the
// program ends with 1. A program made before the trailer was written has
// none and is checked by its line count alone.
#include <cstdint>
#include <optional>

#include "platform/dos/bios_pc.h"
#include "platform/dos/crc32.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/far.h"
#include "platform/dos/far_bytes.h"
#include "platform/dos/viewer_layout.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

extern "C" {
extern char __stack_top[];  // link.ld: the end of the program's segment
}

namespace {

constexpr char kNoDocument[] =
    "VIEWER: no document is attached to this program (make one with: mkdoc attach --dos)\r\n";
constexpr char kDamaged[] =
    "VIEWER: the document of this program is damaged: it does not end with its 25 empty lines\r\n";
constexpr char kCheckFailed[] = "VIEWER: the attached document is damaged\r\n";

struct Attached {
  uint32_t linear = 0;  // the document's first byte
  uint32_t size = 0;
  dos::EndOfImage eoi{};
};

// The document behind the program's segment, found through its
// end-of-image pointer; none when the pointer does not lie beyond the
// document's header and inside the memory DOS gave the program.
bool FindDocument(Attached& out) {
  const uint32_t psp = static_cast<uint32_t>(dos::PspSegment()) * 16;
  const uint32_t segment_end =
      (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__stack_top)) + 15) & ~15u;
  out.linear = static_cast<uint32_t>(dos::ProgramSegment()) * 16 + segment_end;
  uint16_t words[2];
  const dos::FarAddress at = dos::Normalized(out.linear);
  dos::FarRead(words, at.segment, at.offset, sizeof words);
  out.eoi = {words[0], words[1]};
  if (out.eoi.bytes >= 16) return false;
  const uint32_t end = psp + static_cast<uint32_t>(out.eoi.paragraphs) * 16 + out.eoi.bytes;
  if (end < out.linear + viewer::kTextOffset) return false;
  const uint32_t block = static_cast<uint32_t>(dos::MemoryTop() - dos::PspSegment());
  if (dos::BlockParagraphs(out.eoi) > block) return false;
  out.size = end - out.linear;
  return true;
}

// Whether the document ends with its padding, 25 CR bytes: a program file
// cut short leaves other bytes there, as DOS loads what there is.
bool EndsWithPadding(const Attached& a) {
  uint8_t tail[viewer::kPaddingLines];
  if (a.size < viewer::kTextOffset + sizeof tail) return false;
  const dos::FarAddress at = dos::Normalized(a.linear + a.size - sizeof tail);
  dos::FarRead(tail, at.segment, at.offset, sizeof tail);
  for (uint8_t b : tail) {
    if (b != viewer::kCR) return false;
  }
  return true;
}

// The trailer behind the document: whether it is there and fits the
// document, and its check value. False: a trailer that does not fit.
bool ReadCheckValue(const Attached& a, std::optional<uint32_t>& crc) {
  uint8_t tail[viewer::kTrailerSize];
  const dos::FarAddress at = dos::Normalized(a.linear + a.size);
  dos::FarRead(tail, at.segment, at.offset, sizeof tail);
  const viewer::Trailer t = viewer::ReadTrailer(tail, a.size + sizeof tail);
  if (t.kind == viewer::Trailer::Kind::kNone) return true;
  if (t.kind != viewer::Trailer::Kind::kPlaced || t.trailer_size != sizeof tail || t.offset != 0)
    return false;
  crc = t.crc;
  return true;
}

// The check the viewer asks after its index pass; a damaged document's
// line is said at the end.
class Check final : public viewer::DocumentCheck {
 public:
  Check(viewer::CheckedDocument& checked, dos::BiosPc& pc) : checked_(checked), pc_(pc) {}
  bool Whole(bool holds_lines) override {
    if (checked_.Whole(holds_lines)) return true;
    pc_.SayAtExit(std::string_view(kCheckFailed, sizeof kCheckFailed - 1));
    return false;
  }

 private:
  viewer::CheckedDocument& checked_;
  dos::BiosPc& pc_;
};

}  // namespace

int main() {
  Attached attached;
  if (!FindDocument(attached)) {
    dos::WriteHandle(2, kNoDocument, sizeof kNoDocument - 1);
    return 1;
  }
  if (!EndsWithPadding(attached)) {
    dos::WriteHandle(2, kDamaged, sizeof kDamaged - 1);
    return 1;
  }
  std::optional<uint32_t> crc;
  if (!ReadCheckValue(attached, crc)) {
    dos::WriteHandle(2, kCheckFailed, sizeof kCheckFailed - 1);
    return 1;
  }
  static dos::FarBytes reads(attached.linear, attached.size);
  static dos::FarBytes rest(attached.linear, attached.size);
  static viewer::CheckedDocument checked(reads, rest, crc, &dos::Crc32Update);
  static viewer::Document doc(checked);
  static dos::BiosPc pc(static_cast<uint16_t>(dos::BlockParagraphs(attached.eoi)));
  static Check check(checked, pc);
  static viewer::Viewer v(pc, doc, &check);
  v.Run();
}
