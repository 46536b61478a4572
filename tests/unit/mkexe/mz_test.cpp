/*
 * Builds small ELF executables in memory, turns them into DOS programs and compares header fields
 * and file bytes with values worked out by hand. ReadElf gives the program's image and its extent
 * in memory, MakeExe lays both out behind a 32-byte header, with a document if there is one, and
 * ReadExe goes the way back. Most numbers are paragraphs of 16 bytes. The last test damages a good
 * input in one place at a time.
 */
#include "tools/mkexe/mz.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A part of the program at its address. Memory beyond the bytes given, up to memsz, is bss and
// stack and has no bytes in the ELF file.
struct Segment {
  uint32_t vaddr;
  Bytes bytes;
  uint32_t memsz;
};

// Writes the low n bytes of v with the lowest first. The vector must already reach that far.
void Put(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// A linked ELF32 i386 executable with the given loadable segments.
Bytes Elf(uint32_t entry, const std::vector<Segment>& segments) {
  // The ELF32 header is 52 bytes long and each program header 32. With two segments the first
  // segment's bytes therefore start at 52 + 64 = 116.
  const size_t phoff = 52;
  size_t data = phoff + 32 * segments.size();
  Bytes b(data, 0);
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = 1, b[5] = 1, b[6] = 1;
  Put(b, 16, 2, 2);  // executable
  Put(b, 18, 3, 2);  // i386
  Put(b, 20, 1, 4);
  Put(b, 24, entry, 4);
  Put(b, 28, static_cast<uint32_t>(phoff), 4);
  Put(b, 40, 52, 2);
  Put(b, 42, 32, 2);
  Put(b, 44, static_cast<uint32_t>(segments.size()), 2);
  for (size_t i = 0; i < segments.size(); ++i) {
    const size_t h = phoff + 32 * i;
    Put(b, h, 1, 4);  // PT_LOAD
    // The vector's present size is this segment's file offset, so it has to be noted before the
    // bytes are appended.
    Put(b, h + 4, static_cast<uint32_t>(b.size()), 4);
    Put(b, h + 8, segments[i].vaddr, 4);
    Put(b, h + 16, static_cast<uint32_t>(segments[i].bytes.size()), 4);
    Put(b, h + 20, segments[i].memsz, 4);
    b.insert(b.end(), segments[i].bytes.begin(), segments[i].bytes.end());
  }
  return b;
}

// Counts upwards and wraps after 0xFF, so a block that lands at the wrong offset shows up in a
// comparison.
Bytes Fill(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

TEST(MkExe, HeaderOfATinyModelProgram) {
  // 0x310 bytes of code and data, bss and stack up to 0x1300.
  const Bytes code = Fill(0x300, 1);
  const Bytes data = Fill(0x10, 0x80);
  const mkexe::Program p = mkexe::ReadElf(Elf(0x20, {{0, code, 0x300}, {0x300, data, 0x1000}}));
  EXPECT_EQ(p.image.size(), 0x310u);
  EXPECT_EQ(p.extent, 0x1300u);

  const mkexe::Layout exe = mkexe::MakeExe(p);
  const mkexe::MzHeader& h = exe.header;
  EXPECT_EQ(h.signature, 0x5A4D);
  ASSERT_EQ(exe.file.size(), 32u + 0x310u);
  EXPECT_EQ(h.pages, 2);  // 0x330 bytes: one full page and 0x130 bytes
  EXPECT_EQ(h.last_page_bytes, 0x130);
  EXPECT_EQ(h.relocations, 0);
  EXPECT_EQ(h.header_paragraphs, 2);
  EXPECT_EQ(h.min_alloc, 0x130 - 0x31);   // the extent less the load module's paragraphs
  EXPECT_EQ(h.max_alloc, 0x1000 - 0x31);  // up to the end of the 64 KB segment
  EXPECT_EQ(h.cs, 0);
  EXPECT_EQ(h.ip, 0x20);
  EXPECT_EQ(h.ss, 0);
  // The stack starts at the top of the extent and grows down towards bss.
  EXPECT_EQ(h.sp, 0x1300);
  EXPECT_EQ(h.relocation_offset, 28);
  EXPECT_TRUE(std::equal(code.begin(), code.end(), exe.file.begin() + 32));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), exe.file.begin() + 32 + 0x300));

  // The header as the file holds it.
  const mkexe::MzHeader back = mkexe::ReadHeader(exe.file);
  EXPECT_EQ(back.min_alloc, h.min_alloc);
  EXPECT_EQ(back.sp, h.sp);
  EXPECT_EQ(back.pages, h.pages);
}

TEST(MkExe, GapsBetweenSegmentsAreZeros) {
  // The second segment starts at 0x10, so 12 zeros fill the space after the first four bytes. The
  // extent is 0x10 + 0x20 = 0x30.
  const mkexe::Program p = mkexe::ReadElf(Elf(0, {{0, Fill(4, 1), 4}, {0x10, Fill(4, 9), 0x20}}));
  ASSERT_EQ(p.image.size(), 0x14u);
  EXPECT_EQ(p.image, (Bytes{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 11, 12}));
  EXPECT_EQ(p.extent, 0x30u);
}

TEST(MkExe, AFullSegmentPutsTheStackAtItsTop) {
  const mkexe::Layout exe = mkexe::MakeExe(mkexe::ReadElf(Elf(0, {{0, Fill(0x100, 0), 0x10000}})));
  // 0x10000 does not fit in 16 bits and becomes 0.
  EXPECT_EQ(exe.header.sp, 0);  // SP 0: the first push lands at FFFEh
  EXPECT_EQ(exe.header.min_alloc, 0x1000 - 0x10);
  // The program already claims the whole 64 KB, so there is nothing more to ask for.
  EXPECT_EQ(exe.header.max_alloc, exe.header.min_alloc);
}

TEST(MkExe, ADocumentFollowsTheProgramsSegment) {
  const mkexe::Program p = mkexe::ReadElf(Elf(0, {{0, Fill(0x105, 1), 0x1208}}));
  const Bytes document = Fill(0x50, 0x40);
  // The work memory is given in bytes and rounded up: 0x1001 needs 0x101 paragraphs.
  const mkexe::Layout exe = mkexe::MakeExe(p, document, 0x1001);
  // The extent 0x1208 is rounded up to the next paragraph, 0x1210, and the document begins there.
  EXPECT_EQ(mkexe::DocumentParagraph(p), 0x121u);
  const size_t at = 32 + 0x1210;
  ASSERT_EQ(exe.file.size(), at + document.size());
  EXPECT_TRUE(
      std::equal(document.begin(), document.end(), exe.file.begin() + static_cast<long>(at)));
  // bss and stack are zeros in the file, in front of the document.
  EXPECT_EQ(exe.file[32 + 0x105], 0);
  EXPECT_EQ(exe.file[at - 1], 0);
  EXPECT_EQ(exe.header.min_alloc, 0x101);  // the work memory behind the document
  EXPECT_EQ(exe.header.max_alloc, 0x101);
  // SP keeps the extent as it is, not the rounded value.
  EXPECT_EQ(exe.header.sp, 0x1208);
  // The last page counts only for its used bytes: 0x1280 bytes are ten pages with 0x80 in the
  // last, 5120 - 384 = 4736.
  EXPECT_EQ(exe.header.pages * 512u - (512u - exe.header.last_page_bytes), exe.file.size());
}

TEST(MkExe, AnExeGivesBackItsProgramWithOrWithoutADocument) {
  const mkexe::Program p = mkexe::ReadElf(Elf(0x12, {{0, Fill(0x105, 1), 0x1208}}));
  const mkexe::Layout bare = mkexe::MakeExe(p);
  const mkexe::Program back = mkexe::ReadExe(bare.file);
  EXPECT_EQ(back.image, p.image);
  EXPECT_EQ(back.extent, p.extent);
  EXPECT_EQ(back.entry, p.entry);
  // A document laid out behind the program, then another in its place:
  // the same file as the other laid out at once.
  const Bytes first = Fill(0x50, 0x40);
  const Bytes second = Fill(0x33, 0x90);
  // The second step reads a file that already holds a document; if any of it stayed in the
  // program, the two files would differ.
  const mkexe::Layout once = mkexe::MakeExe(mkexe::ReadExe(bare.file), first, 0xB00);
  EXPECT_EQ(mkexe::MakeExe(mkexe::ReadExe(once.file), second, 0xB00).file,
            mkexe::MakeExe(p, second, 0xB00).file);

  Bytes relocated = bare.file;
  // Offset 6 holds the number of relocations, and a program with any is refused.
  relocated[6] = 1;
  Bytes cut = bare.file;
  cut.resize(cut.size() - 1);
  for (const Bytes& bad : {relocated, cut, Bytes(bare.file.begin(), bare.file.begin() + 20)}) {
    EXPECT_THROW(mkexe::ReadExe(bad), mkexe::Error);
  }
}

TEST(MkExe, RefusesWhatIsNoTinyModelProgram) {
  const Bytes good = Elf(0, {{0, Fill(0x10, 0), 0x100}});
  // Copies the good file and changes one byte, so each case fails for one reason only.
  auto with = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  struct Case {
    const char* what;
    Bytes elf;
  } cases[] = {
      {"empty", {}},
      {"not ELF", with(1, 'X')},
      {"64-bit", with(4, 2)},
      {"big-endian", with(5, 2)},
      {"an object file, not linked", with(16, 1)},
      {"another machine", with(18, 0x3E)},
      {"program headers outside the file", with(28, 0xF0)},
      {"no program headers", with(44, 0)},
      {"more file bytes than memory", Elf(0, {{0, Fill(0x20, 0), 0x10}})},
      {"beyond 64 KB", Elf(0, {{0, Fill(0x10, 0), 0x10001}})},
      {"starts beyond 64 KB", Elf(0, {{0x10000, Fill(0x10, 0), 0x10}})},
      {"entry outside the code", Elf(0x10, {{0, Fill(0x10, 0), 0x100}})},
      {"no loadable bytes", Elf(0, {{0, {}, 0}})},
  };
  for (const Case& c : cases) {
    EXPECT_THROW((void)mkexe::ReadElf(c.elf), mkexe::Error) << c.what;
  }
  Bytes cut = good;
  cut.resize(cut.size() - 1);  // the segment's last byte is missing
  EXPECT_THROW((void)mkexe::ReadElf(cut), mkexe::Error);
  EXPECT_THROW((void)mkexe::ReadHeader(Bytes{'Z', 'M'}), mkexe::Error);
}

}  // namespace
