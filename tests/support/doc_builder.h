// Small documents for tests, built byte by byte in the viewer's format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/document.h"

namespace testdoc {

struct Options {
  uint8_t start_attr = 0x70;
  uint8_t bar_attr = 0x1F;
  uint8_t contents_attr = 0x30;
  uint8_t selection_attr = 0x70;
  std::string file_name = "HANDBUCH.TXT";
  std::string title = "Titel";
  std::string status =
      " Esc=Ende,I)nhalt,M)en\x81,S)uche,W)eiter,D)rucke,T=12345678901 schreiben,Zle:   1";
  int padding = 25;     // padding lines after the counted lines
  int line_count = -1;  // the count stored in the header; -1: the number of lines
};

// The document bytes for these lines (each given without its CR), as
// strings or as bytes.
template <class Line>
std::vector<uint8_t> MakeOf(const std::vector<Line>& lines, const Options& o) {
  std::vector<uint8_t> d(viewer::kTextOffset, 0);
  d[viewer::kOffStartAttr] = o.start_attr;
  for (size_t i = 0; i < viewer::kStatusLength; ++i) {
    d[viewer::kOffStatus + i] = i < o.status.size() ? static_cast<uint8_t>(o.status[i]) : ' ';
  }
  for (size_t i = 0; i < viewer::kFileNameLength && i < o.file_name.size(); ++i) {
    d[viewer::kOffFileName + i] = static_cast<uint8_t>(o.file_name[i]);
  }
  d[viewer::kOffBarAttr] = o.bar_attr;
  d[viewer::kOffContentsAttr] = o.contents_attr;
  d[viewer::kOffSelectionAttr] = o.selection_attr;
  for (size_t i = 0; i < viewer::kTitleLength; ++i) {
    d[viewer::kOffTitle + i] = i < o.title.size() ? static_cast<uint8_t>(o.title[i]) : ' ';
  }
  const unsigned n = o.line_count >= 0 ? static_cast<unsigned>(o.line_count) : lines.size();
  d[viewer::kOffLineCount] = static_cast<uint8_t>(n & 0xFF);
  d[viewer::kOffLineCount + 1] = static_cast<uint8_t>(n >> 8);
  for (const auto& l : lines) {
    d.insert(d.end(), l.begin(), l.end());
    d.push_back(0x0D);
  }
  for (int i = 0; i < o.padding; ++i) d.push_back(0x0D);
  return d;
}

inline std::vector<uint8_t> Make(const std::vector<std::string>& lines, const Options& o = {}) {
  return MakeOf(lines, o);
}
inline std::vector<uint8_t> MakeFromBytes(const std::vector<std::vector<uint8_t>>& lines,
                                          const Options& o = {}) {
  return MakeOf(lines, o);
}

// Lines "Zeile 0000" to "Zeile n-1", each padded to `width` bytes.
inline std::vector<std::string> Numbered(int n, size_t width = 10) {
  std::vector<std::string> lines;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "Zeile %04d", i);
    std::string s = buf;
    if (s.size() < width) s.append(width - s.size(), '.');
    lines.push_back(s);
  }
  return lines;
}

}  // namespace testdoc
