/*
 * Builds the list of printable warnings in three passes that append to one vector: the warnings
 * the source already carries, then a first line that looks like a header key, then the lines wider
 * than the viewer reaches. The output keeps that order, so line numbers need not ascend. The last
 * pass walks the source's lines and the document's lines in step, so the document has to be the
 * encoding of this same source.
 */
#include "tools/mkdoc/warnings.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/pc/dos_names.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"

namespace mkdoc {
namespace {

constexpr std::array<std::string_view, 7> kHeaderKeys = {"title", "status",   "file",     "attr",
                                                         "bar",   "contents", "selection"};

bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// The key of a line that looks like "key: value": a word of ASCII letters,
// digits, "-" or "_" that begins with a letter, directly followed by ":".
std::string HeaderLikeKey(const std::vector<uint8_t>& line) {
  if (line.empty() || !IsAsciiLetter(line[0])) return "";
  size_t i = 0;
  while (i < line.size() && (IsAsciiLetter(line[i]) || (line[i] >= '0' && line[i] <= '9') ||
                             line[i] == '-' || line[i] == '_')) {
    ++i;
  }
  // The size is tested first, so line[i] stays in range when the word fills the line. "Title: x"
  // gives "Title"; "see also: x" stops at the space and gives the empty string, which means no
  // key.
  if (i == line.size() || line[i] != ':') return "";
  return std::string(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

std::vector<std::string> SourceWarnings(const Source& source, const viewer::Document& document) {
  std::vector<std::string> warnings;
  auto warn = [&](uint32_t line, const std::string& text) {
    warnings.push_back(source.file + ":" + std::to_string(line) + ": warning: " + text);
  };

  for (const SourceWarning& w : source.warnings) warn(w.line, w.text);

  // The test for lines also guards lines[0] and the begin() + 1 of the search below.
  if (!source.has_header && !source.lines.empty()) {
    const std::string key = HeaderLikeKey(source.lines[0].bytes);
    const auto dashes =
        std::find_if(source.lines.begin() + 1, source.lines.end(), [](const SourceLine& l) {
          return l.bytes == std::vector<uint8_t>{'-', '-', '-'};
        });
    if (!key.empty() && dashes != source.lines.end()) {
      // A match is reported as a mistake of case, any other key as unknown; `known` is
      // dereferenced only when there is a match.
      const auto known = std::find_if(kHeaderKeys.begin(), kHeaderKeys.end(),
                                      [&](std::string_view k) { return pc::DosNameEqual(k, key); });
      const bool miscased = known != kHeaderKeys.end();
      warn(
          source.lines[0].number,
          (miscased
               ? "header key \"" + key + "\" is not in lower case (\"" + std::string(*known) + "\")"
               : "\"" + key +
                     "\" is no header key (title, status, file, attr, bar, contents, selection)") +
              "; the lines up to \"---\" on line " + std::to_string(dashes->number) +
              " are taken as text, not as a header");
    }
  }

  // The columns of each line as the screen shows them: markers and escapes
  // take none, a TAB runs to the next multiple of 8.
  viewer::Pos p = 0;
  for (size_t i = 0; i < source.lines.size() && i < document.LineCount(); ++i) {
    uint32_t count = 0;
    // The return value is where the next line begins, so the lines have to be decoded in order
    // from the first. The bytes are thrown away, as only the count matters.
    p = viewer::DecodeLine(document, p, viewer::kModeSearch, count, [](uint8_t) {});
    const uint32_t columns = count - 1;  // less the CR
    if (columns > kViewerColumns) {
      warn(source.lines[i].number,
           "the line is " + std::to_string(columns) + " columns wide; the viewer shows " +
               std::to_string(kViewerColumns) + " at most, the rest is never seen");
    }
  }
  return warnings;
}

}  // namespace mkdoc
