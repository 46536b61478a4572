#include "platform/dos/bios_pc.h"

#include "platform/dos/dos_call.h"
#include "platform/dos/far.h"

extern "C" {
// From critical.S.
void DosCriticalEntry();
// Called by DosCriticalEntry on the program's own stack.
uint8_t DosCriticalDispatch(uint32_t error);
}

namespace dos {
namespace {

constexpr uint16_t kBdaSegment = 0x0040;

// The program's critical-error handler while DosCriticalEntry is the
// vector, and whether a critical error came during the last DOS call.
pc::CriticalVector program_vector;
volatile bool critical_seen = false;

struct Regs10 {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

void Int10(Regs10 r) {
  asm volatile("int $0x10"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               :
               : "memory", "si", "di");
}

// A far address as the vector holds it, carried in a pointer's 32 bits.
void* AsContext(uint16_t segment, uint16_t offset) {
  return reinterpret_cast<void*>((static_cast<uintptr_t>(segment) << 16) | offset);
}

void SetVector24(uint16_t segment, uint16_t offset) {
  uint16_t ax = 0x2524;
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "r"(segment), "d"(offset)
               : "memory");
}

// A name as DOS takes it: ended by a 0 byte, at most 127 characters.
struct DosName {
  char text[128];
  explicit DosName(std::string_view name) {
    size_t n = 0;
    for (; n < name.size() && n + 1 < sizeof text && name[n] != '\0'; ++n) text[n] = name[n];
    text[n] = '\0';
  }
};

}  // namespace

BiosPc::BiosPc(uint16_t paragraphs) : paragraphs_(paragraphs) {
  // The run time's start-up installed a handler of its own; the system's
  // is the one DOS keeps in the PSP (offset 12h), which it puts back at the
  // program's end.
  const uint16_t psp = PspSegment();
  SetVector24(PeekWord(psp, 0x14), PeekWord(psp, 0x12));
}

uint8_t BiosPc::BdaByte(uint16_t offset) const { return PeekByte(kBdaSegment, offset); }

uint16_t BiosPc::BdaWord(uint16_t offset) const { return PeekWord(kBdaSegment, offset); }

void BiosPc::WriteVideo(uint16_t segment, uint16_t offset, std::span<const pc::Cell> cells) {
  if (segment != pc::VideoSegmentFor(BdaWord(pc::kBdaCrtPort))) return;
  const uint32_t screen =
      static_cast<uint32_t>(BdaByte(pc::kBdaRowsMinus1) + 1) * BdaWord(pc::kBdaColumns) * 2;
  if (offset >= screen) return;
  uint32_t bytes = static_cast<uint32_t>(cells.size()) * 2;
  if (bytes > screen - offset) bytes = (screen - offset) & ~1u;
  FarWrite(segment, offset, cells.data(), static_cast<uint16_t>(bytes));
}

void BiosPc::SetCursor(uint8_t row, uint8_t col) {
  Int10({0x0200, 0, 0, static_cast<uint16_t>(row << 8 | col)});
}

void BiosPc::WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
  Int10({static_cast<uint16_t>(0x0900 | ch), attr, count, 0});
}

void BiosPc::WriteChar(uint8_t ch, uint16_t count) {
  Int10({static_cast<uint16_t>(0x0A00 | ch), 0, count, 0});
}

void BiosPc::Teletype(uint8_t ch) { Int10({static_cast<uint16_t>(0x0E00 | ch), 0, 0, 0}); }

void BiosPc::SetBorder(uint8_t colour) {
  Int10({0x1001, static_cast<uint16_t>(colour << 8), 0, 0});
}

void BiosPc::SetBlink(bool on) { Int10({0x1003, on ? uint16_t{1} : uint16_t{0}, 0, 0}); }

void BiosPc::WriteString(uint8_t attr, uint8_t row, uint8_t col, std::span<const uint8_t> text) {
  // ES:BP the text; BP is saved around the call, whatever the compiler
  // keeps in it.
  uint32_t ax = 0x1300;
  uint32_t bx = attr;
  uint32_t cx = static_cast<uint16_t>(text.size());
  uint32_t dx = static_cast<uint32_t>(row << 8 | col);
  uint32_t si = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text.data()));
  asm volatile("pushl %%ebp\n\tmovl %%esi, %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si)
               :
               : "memory", "di");
}

pc::Key BiosPc::ReadKey() {
  uint16_t ax = 0x1000;
  asm volatile("int $0x16" : "+a"(ax) : : "memory");
  return pc::Key{static_cast<uint8_t>(ax >> 8), static_cast<uint8_t>(ax)};
}

void BiosPc::WriteDollarString(std::span<const uint8_t> text) {
  size_t end = 0;
  while (end < text.size() && text[end] != '$') ++end;
  if (end < text.size()) {
    Regs r;
    r.ax = 0x0900;
    r.dx = Near(text.data());
    Int21(r);
    return;
  }
  // No "$" within the text: DOS would read on past it, so it goes out a
  // character at a time (21h/02h), as far as it reaches.
  for (uint8_t ch : text) {
    Regs r;
    r.ax = 0x0200;
    r.dx = ch;
    Int21(r);
  }
}

void BiosPc::BufferedInput(std::span<uint8_t> record) {
  if (record.size() < 3) return;
  // DOS fills up to the capacity and the count byte before it: never more
  // than the record holds.
  if (record[0] > record.size() - 2)
    record[0] = static_cast<uint8_t>(record.size() - 2 > 255 ? 255 : record.size() - 2);
  if (record[0] == 0) return;
  Regs r;
  r.ax = 0x0A00;
  r.dx = Near(record.data());
  Int21(r);
}

pc::CriticalVector BiosPc::GetCriticalVector() const {
  uint16_t es;
  uint16_t ax = 0x3524;
  uint16_t bx = 0;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
               : "+a"(ax), "+b"(bx), "=r"(es)
               :
               : "memory");
  if (es == ProgramSegment() && bx == Near(reinterpret_cast<const void*>(&DosCriticalEntry))) {
    return program_vector;
  }
  return pc::CriticalVector{nullptr, AsContext(es, bx)};
}

void BiosPc::SetCriticalVector(pc::CriticalVector v) {
  if (v.handler != nullptr) {
    program_vector = v;
    SetVector24(ProgramSegment(), Near(reinterpret_cast<const void*>(&DosCriticalEntry)));
    return;
  }
  const auto far = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v.context));
  SetVector24(static_cast<uint16_t>(far >> 16), static_cast<uint16_t>(far));
}

pc::DosResult BiosPc::CreateFile(std::string_view name, uint8_t attr) {
  return files_.Create(name, attr);
}

pc::DosResult BiosPc::WriteHandle(uint16_t handle, std::span<const uint8_t> bytes) {
  return files_.Write(handle, bytes);
}

pc::DosResult BiosPc::CloseHandle(uint16_t handle) { return files_.Close(handle); }

pc::DosResult BiosPc::PrintChar(uint8_t ch) {
  critical_seen = false;
  Regs r;
  r.ax = 0x0500;
  r.dx = ch;
  Int21(r);
  if (critical_seen) return pc::DosResult::Fail(pc::kDosFailOnInt24);
  return pc::DosResult::Ok();
}

pc::DosResult BiosPc::Exec(std::string_view path, std::span<const uint8_t> tail) {
  // The block keeps the image and its work memory; the rest of memory is
  // the started program's.
  if (const uint16_t error = ResizeProgramBlock(paragraphs_)) return pc::DosResult::Fail(error);
  // The tail as the caller keeps it: a length byte, then the characters.
  const size_t given = tail.empty() ? 0 : tail[0];
  const size_t length = tail.empty() ? 0 : (given < tail.size() - 1 ? given : tail.size() - 1);
  const DosName program(path);
  const uint16_t error =
      ::dos::Exec(program.text, tail.empty() ? nullptr : tail.data() + 1, length);
  if (error != 0) return pc::DosResult::Fail(error);
  return pc::DosResult::Ok();
}

void BiosPc::EndProgram(uint8_t code) {
  if (!exit_line_.empty()) {
    ::dos::WriteHandle(2, exit_line_.data(), static_cast<uint16_t>(exit_line_.size()));
  }
  ::dos::Exit(code);
}

}  // namespace dos

uint8_t DosCriticalDispatch(uint32_t error) {
  dos::critical_seen = true;
  const pc::CriticalVector v = dos::program_vector;
  if (v.handler == nullptr) return pc::kCritFail;
  return v.handler(v.context, static_cast<uint8_t>(error));
}
