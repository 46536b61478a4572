// The DOS EXE (MZ) layout of a program linked for the tiny model: one
// 64 KB segment holding code, data, bss and stack, linked at offset 0.
//
// The input is the linked ELF32 i386 executable. Its loadable segments are
// flattened into one image from offset 0 (gaps filled with zeros); what
// lies beyond their file bytes (bss, stack) is memory DOS adds behind the
// load module. The EXE has no relocations: CS and SS are the load segment
// (relative 0), IP is the ELF entry, SP the end of the memory extent, the
// top of the stack, which the link script puts last.
//
// Memory request (paragraphs beyond the load module): at least what bss
// and stack need; at most what fills the 64 KB segment, so that DOS hands
// the program the room for its heap when it has it, and a smaller block
// when that is all there is.
//
// With a document, the load module is the program's whole extent (image,
// then zeros for bss and stack, rounded up to a paragraph) followed by the
// document's bytes: the document begins at paragraph
// DocumentParagraph() of the load module, right behind the program's
// segment, and `work_bytes` of memory are asked for behind it.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mkexe {

// A malformed or unsuitable input, said in one line.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The fields of the 28-byte MZ header, in file order.
struct MzHeader {
  uint16_t signature;        // "MZ"
  uint16_t last_page_bytes;  // bytes in the last 512-byte page (0: a full one)
  uint16_t pages;            // 512-byte pages of the file, the last one counted whole
  uint16_t relocations;
  uint16_t header_paragraphs;
  uint16_t min_alloc;  // paragraphs needed beyond the load module
  uint16_t max_alloc;  // paragraphs wanted beyond the load module
  uint16_t ss;         // relative to the load segment
  uint16_t sp;
  uint16_t checksum;
  uint16_t ip;
  uint16_t cs;  // relative to the load segment
  uint16_t relocation_offset;
  uint16_t overlay;
};

// The program's memory as the ELF file gives it.
struct Program {
  std::vector<uint8_t> image;  // file bytes from offset 0
  uint32_t extent = 0;         // end of code, data, bss and stack
  uint32_t entry = 0;
};

// Reads a linked ELF32 i386 executable. Throws Error.
Program ReadElf(std::span<const uint8_t> elf);

struct Layout {
  MzHeader header;
  std::vector<uint8_t> file;  // header, padding to its paragraphs, load module
};

// The EXE of the program, optionally with a document behind its segment.
// Throws Error when the program does not fit the tiny model or the file
// would exceed what an EXE header can describe.
Layout MakeExe(const Program& program, std::span<const uint8_t> document = {},
               uint32_t work_bytes = 0);

// The paragraph of the load module at which the document begins.
uint32_t DocumentParagraph(const Program& program);

// The header read back from an EXE's first 28 bytes. Throws Error.
MzHeader ReadHeader(std::span<const uint8_t> exe);

// The program of an EXE that MakeExe wrote, with or without a document:
// its image up to its extent (the stack top, SP) and its entry (IP).
// Throws Error for any other EXE (relocations, CS or SS not 0, a file
// shorter than its header says).
Program ReadExe(std::span<const uint8_t> exe);

}  // namespace mkexe
