// The line store: the walk from one line to the next, the jump to a line by
// number, and the one pass that fills the line index and the contents table.
#pragma once

#include <array>
#include <cstdint>

#include "viewer/document.h"

namespace viewer {

// The position of the line after the one starting at p: the byte after the
// first CR that does not directly follow a 0xFF (such a CR is the count of a
// run). The look-back never leaves the text: a CR at the text's first byte
// ends the line. At the end of the text, the end of the text.
Pos SkipLine(const Document& doc, Pos p);

// Walks on from the line at p over whole lines while each ends (its CR)
// before `before`, at most `most` lines, as SkipLine would one by one; adds
// the lines walked to `walked` and gives the position reached. It stops
// at a line whose line end is a run's repeated byte as the decoder reads
// it (0xFF two bytes before the CR), which the decoder reads on past.
Pos SkipLinesBefore(const Document& doc, Pos p, Pos before, uint32_t most, uint32_t& walked);

class LineStore {
 public:
  static constexpr size_t kIndexEntries = 256;
  static constexpr size_t kContentsEntries = 512;

  explicit LineStore(const Document& doc) : doc_(&doc) {}

  // The first byte of line L. Line 0 works at any time; other lines once
  // BuildIndexes has run.
  Pos SeekLine(uint16_t line) const;

  // Fills the line index (every 256th line) and the contents table (lines
  // that begin with "~#I" or "~#i", the first 512 of them). Works only the
  // first time it is called.
  void BuildIndexes();
  // Once BuildIndexes has run, and the document has grown (Document::Grow):
  // the line index filled for the lines added.
  void ExtendIndexes();

  bool Built() const { return built_; }
  // Once BuildIndexes has run: the text holds every line the line count
  // promises, each ended by its line end (a document cut short does not).
  bool HoldsCountedLines() const { return holds_lines_; }
  uint16_t ContentsCount() const { return contents_count_; }
  uint16_t ContentsLine(size_t e) const { return contents_[e]; }
  Pos IndexEntry(size_t k) const { return index_[k]; }

 private:
  const Document* doc_;
  std::array<Pos, kIndexEntries> index_{};
  std::array<uint16_t, kContentsEntries> contents_{};
  uint16_t contents_count_ = 0;
  bool built_ = false;
  uint32_t indexed_ = 0;  // the lines the index has walked
  Pos walked_to_ = 0;     // where line indexed_ starts
  bool holds_lines_ = false;
};

}  // namespace viewer
