/*
 * Flattens a linked ELF executable into a memory image, lays it out behind an MZ header, and reads
 * such an EXE back. ReadElf and ReadExe both yield a Program, which MakeExe turns into file bytes;
 * its image is no longer than its extent, its extent is at most 64 KB, and its entry lies inside
 * the image. The memory between image and extent is asked for from DOS, or written out as zeros
 * when a document follows. Unsuitable input ends in an Error.
 */
#include "tools/mkexe/mz.h"

#include <algorithm>

namespace mkexe {

namespace {

constexpr uint32_t kSegment = 0x10000;  // the tiny model's one segment
constexpr uint32_t kParagraph = 16;
constexpr uint32_t kPage = 512;
constexpr uint16_t kHeaderParagraphs = 2;  // 28 header bytes, padded to 32
constexpr uint16_t kMzSignature = 0x5A4D;  // "MZ"

constexpr uint16_t kElfExecutable = 2;
constexpr uint16_t kElfI386 = 3;
constexpr uint32_t kElfLoad = 1;

// Reads a little-endian number from its highest byte down: the bytes 34 12 give 0x12, then 0x1234.
// It checks no bounds, so callers test the size first.
uint32_t Get(std::span<const uint8_t> b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Rounds up: 16 bytes are one paragraph, 17 are two, 0 are none.
uint32_t Paragraphs(uint32_t bytes) { return (bytes + kParagraph - 1) / kParagraph; }

}  // namespace

Program ReadElf(std::span<const uint8_t> elf) {
  // 52 bytes is the whole ELF32 header, so the reads at fixed offsets below stay inside the file.
  if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F') {
    throw Error("not an ELF file");
  }
  if (elf[4] != 1 || elf[5] != 1) throw Error("not a 32-bit little-endian ELF file");
  if (Get(elf, 16, 2) != kElfExecutable) throw Error("not a linked executable");
  if (Get(elf, 18, 2) != kElfI386) throw Error("not an i386 program");

  Program p;
  p.entry = Get(elf, 24, 4);
  const uint32_t phoff = Get(elf, 28, 4);
  const uint32_t phentsize = Get(elf, 42, 2);
  const uint32_t phnum = Get(elf, 44, 2);
  if (phnum == 0) throw Error("no program headers");
  // phoff is tested before it is subtracted, and the table is measured by division, so nothing
  // wraps on huge values. The lower bound on phentsize also rules out a division by zero.
  if (phentsize < 32 || phoff > elf.size() || (elf.size() - phoff) / phentsize < phnum) {
    throw Error("program headers lie outside the file");
  }

  bool loads = false;
  for (uint32_t i = 0; i < phnum; ++i) {
    const size_t h = phoff + static_cast<size_t>(i) * phentsize;
    if (Get(elf, h, 4) != kElfLoad) continue;
    const uint32_t offset = Get(elf, h + 4, 4);
    const uint32_t vaddr = Get(elf, h + 8, 4);
    const uint32_t filesz = Get(elf, h + 16, 4);
    const uint32_t memsz = Get(elf, h + 20, 4);
    if (memsz == 0) continue;
    if (filesz > memsz) throw Error("a segment has more file bytes than memory");
    if (offset > elf.size() || elf.size() - offset < filesz) {
      throw Error("a segment's bytes lie outside the file");
    }
    // Written as a subtraction because vaddr + memsz could wrap in 32 bits. At vaddr 0xFF00 a
    // memsz of 0x100 just fits and 0x101 is refused.
    if (vaddr >= kSegment || kSegment - vaddr < memsz) {
      throw Error("the program does not fit one 64 KB segment (a segment ends at " +
                  std::to_string(uint64_t{vaddr} + memsz) + ")");
    }
    loads = true;
    if (filesz > 0) {
      // The image grows only as far as file bytes reach, and never shrinks, so segments may come
      // in any order; the gaps between them are zeros.
      if (p.image.size() < vaddr + filesz) p.image.resize(vaddr + filesz, 0);
      std::copy_n(elf.begin() + offset, filesz, p.image.begin() + vaddr);
    }
    // Counts memsz, not filesz, so bss and stack move the extent without lengthening the image.
    p.extent = std::max(p.extent, vaddr + memsz);
  }
  if (!loads) throw Error("no loadable segment");
  // An entry in bss is refused too, since no file bytes stand there.
  if (p.entry >= p.image.size()) throw Error("the entry point lies outside the program's code");
  return p;
}

uint32_t DocumentParagraph(const Program& program) { return Paragraphs(program.extent); }

Layout MakeExe(const Program& program, std::span<const uint8_t> document, uint32_t work_bytes) {
  if (program.extent > kSegment || program.image.size() > program.extent) {
    throw Error("the program does not fit one 64 KB segment");
  }
  std::vector<uint8_t> module(program.image);
  uint32_t min_alloc = 0;
  uint32_t max_alloc = 0;
  if (document.empty()) {
    // For an image of 4,660 bytes and an extent of 12,288, 292 paragraphs are loaded of the 768
    // needed: min_alloc is 476, and max_alloc is 4096 - 292 = 3804.
    const uint32_t loaded = Paragraphs(static_cast<uint32_t>(module.size()));
    min_alloc = Paragraphs(program.extent) > loaded ? Paragraphs(program.extent) - loaded : 0;
    max_alloc = std::max(min_alloc, kSegment / kParagraph - loaded);
  } else {
    // Bss and stack become zeros in the file here, because the document has to start on the
    // paragraph after them. Only the work memory is then left to ask for.
    module.resize(DocumentParagraph(program) * kParagraph, 0);
    module.insert(module.end(), document.begin(), document.end());
    min_alloc = Paragraphs(work_bytes);
    max_alloc = min_alloc;
  }
  if (min_alloc > 0xFFFF) throw Error("the work memory is more than an EXE can ask for");

  const uint32_t file_size = kHeaderParagraphs * kParagraph + static_cast<uint32_t>(module.size());
  // The header counts as part of the file: a module of 1,000 bytes makes 1,032, which is 3 pages
  // with 8 bytes in the last.
  const uint32_t pages = (file_size + kPage - 1) / kPage;
  if (pages > 0xFFFF) throw Error("the program is larger than an EXE can be");

  Layout out;
  MzHeader& h = out.header;
  h.signature = kMzSignature;
  h.last_page_bytes = static_cast<uint16_t>(file_size % kPage);
  h.pages = static_cast<uint16_t>(pages);
  h.relocations = 0;
  h.header_paragraphs = kHeaderParagraphs;
  h.min_alloc = static_cast<uint16_t>(min_alloc);
  h.max_alloc = static_cast<uint16_t>(max_alloc);
  h.ss = 0;
  // An extent of 0x10000 is cut to 0, and the first push wraps to the segment's top; ReadExe turns
  // 0 back into 64 KB.
  h.sp = static_cast<uint16_t>(program.extent);  // 0 for a full segment: the top
  h.checksum = 0;
  h.ip = static_cast<uint16_t>(program.entry);
  h.cs = 0;
  h.relocation_offset = 28;
  h.overlay = 0;

  out.file.assign(kHeaderParagraphs * kParagraph, 0);
  // The order here is the file's order. The 14 words fill 28 bytes, and the last 4 of the 32 stay
  // zero.
  const uint16_t fields[] = {h.signature,
                             h.last_page_bytes,
                             h.pages,
                             h.relocations,
                             h.header_paragraphs,
                             h.min_alloc,
                             h.max_alloc,
                             h.ss,
                             h.sp,
                             h.checksum,
                             h.ip,
                             h.cs,
                             h.relocation_offset,
                             h.overlay};
  for (size_t i = 0; i < std::size(fields); ++i) Put16(out.file, 2 * i, fields[i]);
  out.file.insert(out.file.end(), module.begin(), module.end());
  return out;
}

MzHeader ReadHeader(std::span<const uint8_t> exe) {
  if (exe.size() < 28 || Get(exe, 0, 2) != kMzSignature) throw Error("not a DOS EXE file");
  uint16_t f[14];
  for (size_t i = 0; i < 14; ++i) f[i] = static_cast<uint16_t>(Get(exe, 2 * i, 2));
  // The values are given by position, so this relies on MzHeader declaring its members in file
  // order.
  return MzHeader{f[0], f[1], f[2], f[3],  f[4],  f[5],  f[6],
                  f[7], f[8], f[9], f[10], f[11], f[12], f[13]};
}

Program ReadExe(std::span<const uint8_t> exe) {
  const MzHeader h = ReadHeader(exe);
  if (h.relocations != 0 || h.cs != 0 || h.ss != 0) {
    throw Error(
        "not a program of one segment (it has relocations, or CS or SS is not its first segment)");
  }
  // Undoes MakeExe's page count: 3 pages with 8 bytes in the last give 2 * 512 + 8 = 1,032. A
  // count of 0 pages gives size 0, which the check below refuses.
  const uint32_t file_size =
      h.pages == 0 ? 0
                   : (h.pages - 1u) * kPage + (h.last_page_bytes == 0 ? kPage : h.last_page_bytes);
  const uint32_t start = h.header_paragraphs * kParagraph;
  if (file_size > exe.size() || file_size <= start)
    throw Error("the file is shorter than its EXE header says");
  Program p;
  p.extent = h.sp == 0 ? kSegment : h.sp;
  p.entry = h.ip;
  const uint32_t module = file_size - start;
  // Cutting at the extent leaves a document out. With one, the image comes back with the zeros of
  // bss and stack, longer than the image MakeExe was given.
  p.image.assign(exe.begin() + start, exe.begin() + start + std::min(module, p.extent));
  if (p.entry >= p.image.size()) throw Error("the entry point lies outside the program's code");
  return p;
}

}  // namespace mkexe
