// Shown text on arbitrary bytes: a text of any bytes becomes a document
// that holds its lines, whose every line begins and ends in the text's
// attribute, reads as characters, tabs, runs and attribute escapes only
// (no marker, no stray "~", no blink or border escape), never holds a
// glyph byte a line cannot (0x00, CR, 0xFF), and, without escape
// sequences and backspaces, writes out as the one table converts it.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/transliteration.h"
#include "tools/mkdoc/text_document.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/line_codes.h"
#include "viewer/plain_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, size);
  const mkdoc::ShownDocument shown = mkdoc::EncodeShownText(text, {"FUZZ.TXT", "fuzz"});
  if (!viewer::HoldsItsLines(shown.bytes)) abort();
  const viewer::Document doc(shown.bytes);
  viewer::Pos p = 0;
  for (uint32_t i = 0; i < doc.LineCount(); ++i) {
    uint8_t attr = mkdoc::kShownTextAttr;
    p = viewer::ReadLine(doc, p, [&](const viewer::Code& c) {
      switch (c.kind) {
        case viewer::CodeKind::kContentsMarker:
        case viewer::CodeKind::kChapterMarker:
        case viewer::CodeKind::kStrayTilde:
          abort();
        case viewer::CodeKind::kEscape:
          if (c.value == 0x00 || c.value == 0x11 || c.value == 0x22) abort();
          attr = c.value;
          break;
        case viewer::CodeKind::kCharacter:
        case viewer::CodeKind::kRun:
          if (c.value == 0x00 || c.value == viewer::kCR || c.value == viewer::kRun) abort();
          break;
        case viewer::CodeKind::kLineEnd:
          if (attr != mkdoc::kShownTextAttr) abort();
          break;
        case viewer::CodeKind::kTab:
          break;
      }
    });
  }
  // Without ESC, BS and C1 controls, a short enough line writes out as
  // the table converts it.
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  if (all.find_first_of("\x1B\x08\xC2") != std::string_view::npos || size > 60000) return 0;
  std::vector<std::string> lines;
  std::string line;
  viewer::DecodeDocument(
      doc, viewer::kModeWriteOut, [&](uint8_t b) { line += static_cast<char>(b); },
      [&] {
        lines.push_back(line.substr(0, line.size() - 1));
        line.clear();
        return true;
      });
  size_t begin = 0;
  for (const std::string& got : lines) {
    size_t end = all.find('\n', begin);
    if (end == std::string_view::npos) end = all.size();
    std::string_view source = all.substr(begin, end - begin);
    if (!source.empty() && source.back() == '\r') source.remove_suffix(1);
    if (got != pc::Utf8LineToCp437(source).bytes) abort();
    begin = end + 1;
  }
  return 0;
}
