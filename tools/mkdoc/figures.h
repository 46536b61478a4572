// What the tool reads out of a document: its structure, its rules, its
// figures, and its plain text as write-out gives it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "viewer/document.h"

namespace mkdoc {

// Whether the viewer can walk the document without ever needing a byte
// beyond its end: the header and line count are there, each of the N lines
// ends with a CR inside the text (found the way SkipLine finds it), and at
// least 25 more lines follow the N-th.
struct Structure {
  bool ok = false;
  std::string problem;         // what is wrong, when not ok
  uint32_t lines_found = 0;    // counted lines that end inside the text
  uint32_t padding_lines = 0;  // lines found after the N-th, up to 25
  uint32_t bytes_after = 0;    // text bytes after the N-th line
  bool padding_exact = false;  // they are exactly 25 CR bytes
};
Structure CheckStructure(const viewer::Document& doc);

// The three rules on runs and "~", judged on the N lines as the stripping
// readers read their codes:
//   1. no run repeats CR;
//   2. no run of 0xFF stands directly before the line end;
//   3. no run directly follows a "~" that begins neither a marker nor an
//      attribute escape, nor a "~" and one hex digit: the byte that fails
//      such an escape is never 0xFF.
struct Rules {
  std::array<uint32_t, 3> breaks{};      // how often each rule is broken
  std::array<uint32_t, 3> first_line{};  // the first line (from 1) that breaks it
  bool Hold() const { return breaks[0] == 0 && breaks[1] == 0 && breaks[2] == 0; }
};
Rules CheckRules(const viewer::Document& doc);

// The refusals of attach: the structure and the rules, one message each;
// empty when the document may be attached.
std::vector<std::string> AttachProblems(const viewer::Document& doc);

// The bytes of the title and the status template that a PC's BIOS output
// acts on instead of showing (see IsBiosControlByte), one message each;
// attach refuses them unless forced.
std::vector<std::string> HeaderControlProblems(const viewer::Document& doc);

// The figures of the N lines.
struct Figures {
  uint32_t lines = 0;
  uint32_t text_bytes = 0;  // padding included
  uint32_t document_bytes = 0;
  uint32_t empty_looking =
      0;                     // lines that show no character: only blanks (0x20, 0x00, 0xFF, a TAB)
  uint32_t widest = 0;       // columns of the widest line, tabs expanded
  uint32_t widest_line = 0;  // its number, from 1 (0 without lines)
  uint32_t runs = 0;
  uint32_t run_min = 0, run_max = 0;
  uint32_t runs_count_13 = 0;                   // runs whose count byte is 13 (the CR byte)
  std::map<uint8_t, uint32_t> run_bytes;        // repeated byte -> runs
  std::map<uint8_t, uint32_t> escapes;          // attribute value -> escapes
  uint32_t broken_escapes = 0;                  // other "~"
  std::map<uint8_t, uint32_t> broken_failing;   // the byte after -> how often
  uint32_t contents_markers = 0;                // "~#I" and "~#i" anywhere
  uint32_t contents_entries = 0;                // lines that begin with one
  std::map<uint8_t, uint32_t> chapter_markers;  // "0".."9" -> markers anywhere
  uint32_t chapter_targets = 0;                 // lines that begin with one
  uint32_t tabs = 0;                            // TAB bytes outside runs
};
Figures CountFigures(const viewer::Document& doc);

// The report of `mkdoc info`, one figure a line. `what` describes where the
// document came from (the file, and whether it was attached).
std::string FormatInfo(const viewer::Document& doc, const std::string& what);

// The bytes write-out puts in its file: for each of the N lines the
// decoded bytes in `mode` (viewer::kModeRaw, or viewer::kModeWriteOut as T
// writes), ending CR, then LF.
std::vector<uint8_t> PlainText(const viewer::Document& doc, uint8_t mode);

// The same text for a terminal or a UTF-8 reader, as the viewer's pipe
// output gives it: every byte of a line as its code page 437 glyph in
// UTF-8 (a TAB stays a TAB), each line ending LF instead of CR LF.
std::vector<uint8_t> PlainTextUtf8(const viewer::Document& doc, uint8_t mode);

// PlainText (utf8 false) or PlainTextUtf8 (true) handed to write(span)
// a piece at a time, each piece about kTextPieceBytes: memory stays
// bounded whatever the document expands to (a run of 256 bytes is 3).
inline constexpr size_t kTextPieceBytes = size_t{1} << 16;
void StreamPlainText(const viewer::Document& doc, uint8_t mode, bool utf8,
                     const std::function<void(std::span<const uint8_t>)>& write);

}  // namespace mkdoc
