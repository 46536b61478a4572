/*
 * Walks a viewer document's text line by line and turns what it finds into refusal messages, a
 * report or plain text. CheckStructure tests whether the counted lines and the padding end inside
 * the text, while CheckRules and CountFigures step through LineCount() lines with SkipLine and
 * judge the codes that ReadLine hands them. AttachProblems gathers the refusals, and FormatInfo
 * prints the same checks and the figures side by side. The walks share no state: each starts at
 * offset 0 and keeps its own position. The plain-text functions leave decoding to the viewer's
 * decoders and differ in how they collect the bytes.
 */
#include "tools/mkdoc/figures.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/pc/cp437.h"
#include "tools/mkdoc/shown.h"
#include "tools/mkdoc/source.h"
#include "viewer/line_codes.h"
#include "viewer/line_store.h"
#include "viewer/plain_text.h"
#include "viewer/plain_text_utf8.h"

namespace mkdoc {
namespace {

using viewer::Code;
using viewer::CodeKind;
using viewer::Pos;

// The line after the one at p, when SkipLine finds it through a real line
// end: a CR inside the text that no 0xFF directly precedes (or that is the
// text's first byte).
bool NextLine(const viewer::Document& doc, Pos p, Pos& next) {
  const auto text = doc.Text();
  next = viewer::SkipLine(doc, p);
  // No progress, or a last byte other than CR, means SkipLine stopped at the end of the text and
  // not at a line end.
  if (next <= p || text[next - 1] != viewer::kCR) return false;
  // A CR as the very first byte has no byte before it, so it is accepted before text[next - 2]
  // could reach in front of the text.
  return next - 1 == 0 || viewer::EndsLine(text[next - 2], text[next - 1]);
}

// The digits are a minimum width: a larger value prints in full, and the buffer holds "0x" with
// all eight digits of a 32-bit value.
std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
  return buf;
}

// Every byte goes through the code page table, control bytes and trailing blanks included, so a
// header field is shown at its full width.
std::string Glyphs(const uint8_t* b, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += pc::Cp437ToUtf8(b[i]);
  return s;
}

// A byte as a report shows it: "x", with its value where the glyph alone
// could be mistaken.
std::string ByteShown(uint8_t b) {
  std::string s = "\"" + pc::Cp437ToUtf8(b) + "\"";
  if (b < 0x20 || b > 0x7E) s += " (" + Hex(b, 2) + ")";
  return s;
}

// "a" 5, "b" 2, ...: most frequent first.
template <class Name>
std::string Tally(const std::map<uint8_t, uint32_t>& m, Name&& name) {
  // The map yields its keys in ascending order and the stable sort keeps that order among equal
  // counts, so the report is the same on each run. With 0x20 counted 5 times, 0x2D 7 times and
  // 0x3D 5 times, the order is 0x2D, 0x20, 0x3D.
  std::vector<std::pair<uint8_t, uint32_t>> v(m.begin(), m.end());
  std::stable_sort(v.begin(), v.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string s;
  for (const auto& [key, n] : v) {
    if (!s.empty()) s += ", ";
    s += name(key) + " " + std::to_string(n);
  }
  return s;
}

// The index is the rule number less one and must match the first argument of broken() in
// CheckRules, as the messages pair text and count by index.
constexpr std::array<const char*, 3> kRuleText = {
    "no run repeats CR",
    "no run of 0xFF stands directly before the line end",
    "no run follows a \"~\" that begins no marker or escape, or a \"~\" and one hex digit",
};

}  // namespace

Structure CheckStructure(const viewer::Document& doc) {
  Structure s;
  const size_t size = doc.Bytes().size();
  // This test comes before LineCount(), which reads bytes that a shorter document does not have.
  if (size < viewer::kTextOffset) {
    s.problem = "the document is " + std::to_string(size) +
                " bytes long; its header and line count alone take " +
                std::to_string(viewer::kTextOffset);
    return s;
  }
  const uint32_t n = doc.LineCount();
  Pos p = 0, next = 0;
  for (; s.lines_found < n; ++s.lines_found, p = next) {
    if (!NextLine(doc, p, next)) {
      s.problem = "the line count is " + std::to_string(n) + ", but the text ends inside line " +
                  std::to_string(s.lines_found + 1) + " (it holds " +
                  std::to_string(s.lines_found) + " lines with a line end)";
      return s;
    }
  }
  // Keeps the offset just past the last counted line, since the padding loop moves p on and the
  // exactness test below still needs it.
  const Pos after = p;
  s.bytes_after = doc.TextSize() - after;
  for (; s.padding_lines < viewer::kPaddingLines; ++s.padding_lines, p = next) {
    if (!NextLine(doc, p, next)) {
      s.problem = "only " + std::to_string(s.padding_lines) +
                  " padding lines follow the last counted line; " +
                  std::to_string(viewer::kPaddingLines) + " are needed";
      return s;
    }
  }
  const auto text = doc.Text();
  // Stricter than ok, which needs only enough lines. With 26 CR bytes after the last counted line
  // the structure is ok but the padding is not exact, and so it is with 25 lines that hold text.
  s.padding_exact =
      text.size() - after == viewer::kPaddingLines &&
      std::all_of(text.begin() + after, text.end(), [](uint8_t b) { return b == viewer::kCR; });
  s.ok = true;
  return s;
}

Rules CheckRules(const viewer::Document& doc) {
  Rules r;
  auto broken = [&](int rule, uint32_t line) {
    // The count is tested before it is raised, so only the first break of a rule sets its line.
    if (r.breaks[rule]++ == 0) r.first_line[rule] = line;
  };
  Pos p = 0;
  for (uint32_t line = 1; line <= doc.LineCount(); ++line) {
    // Starts afresh on each line, so the first code of a line is never judged by the last code of
    // the line before.
    Code previous;
    viewer::ReadLine(doc, p, [&](const Code& c) {
      if (c.kind == CodeKind::kRun && c.value == viewer::kCR) broken(0, line);
      // This rule spans two codes: the run is remembered in previous and judged only when the line
      // end comes directly after it.
      if (c.kind == CodeKind::kLineEnd && previous.kind == CodeKind::kRun &&
          previous.value == viewer::kRun) {
        broken(1, line);
      }
      // For a stray "~" the value is the byte that failed the escape. When that byte is the run
      // code, a run begins there.
      if (c.kind == CodeKind::kStrayTilde && c.value == viewer::kRun) broken(2, line);
      previous = c;
    });
    p = viewer::SkipLine(doc, p);
  }
  return r;
}

std::vector<std::string> HeaderControlProblems(const viewer::Document& doc) {
  std::vector<std::string> problems;
  // Too short to have a header, so there is nothing to check here; AttachProblems reports the
  // length through CheckStructure.
  if (doc.Bytes().size() < viewer::kTextOffset) return problems;
  const viewer::DocumentHeader& h = doc.Header();
  // Each offending byte gets its own message, with its column counted from 1.
  const auto check = [&](std::span<const uint8_t> field, std::string_view name) {
    for (size_t i = 0; i < field.size(); ++i) {
      if (IsBiosControlByte(field[i])) {
        problems.push_back("column " + std::to_string(i + 1) + " of the " + std::string(name) +
                           " is " + BiosControlProblem(field[i], name));
      }
    }
  };
  check(h.title, "title");
  check(h.status, "status template");
  return problems;
}

std::vector<std::string> AttachProblems(const viewer::Document& doc) {
  std::vector<std::string> problems;
  const Structure s = CheckStructure(doc);
  if (!s.ok) problems.push_back(s.problem);
  // Only a missing header stops the checks. After another structure problem the name and the rules
  // are still judged, so one call can report several faults.
  if (doc.Bytes().size() < viewer::kTextOffset) return problems;
  // The file-name field, up to its first 0 byte, is the name write-out
  // creates: a DOS 8.3 name only.
  const auto& field = doc.Header().file_name;
  // Without a 0 byte the search gives the end of the field, and the whole field is taken as the
  // name.
  const auto name_end = std::find(field.begin(), field.end(), 0);
  const std::string_view name(reinterpret_cast<const char*>(field.data()),
                              static_cast<size_t>(name_end - field.begin()));
  // WriteOutNameProblem is asked only about a name that passes the DOS check, so the name adds at
  // most one message.
  if (const pc::DosNameCheck check = pc::CheckDosFileName(name);
      check.fault != pc::DosNameFault::kNone) {
    std::string char_name;
    // A fault position at the end of the name points at no byte, and char_name then stays empty.
    if (check.at < name.size()) {
      char buf[8];
      // The cast keeps a byte above 0x7F from being sign-extended where char is signed: 0x82 would
      // become 0xFFFFFF82 and be cut off by the small buffer.
      std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(name[check.at]));
      char_name = std::string("byte ") + buf;
    }
    problems.push_back("the file name \"" + Shown(name) +
                       "\": " + FileNameProblem(check, char_name));
  } else if (const std::string problem = WriteOutNameProblem(name); !problem.empty()) {
    problems.push_back(problem);
  }
  const Rules r = CheckRules(doc);
  for (int i = 0; i < 3; ++i) {
    if (r.breaks[i] == 0) continue;
    problems.push_back("rule " + std::to_string(i + 1) + " (" + kRuleText[i] + ") is broken " +
                       std::to_string(r.breaks[i]) + " times, first on line " +
                       std::to_string(r.first_line[i]));
  }
  return problems;
}

Figures CountFigures(const viewer::Document& doc) {
  Figures f;
  f.lines = doc.LineCount();
  f.text_bytes = doc.TextSize();
  f.document_bytes = static_cast<uint32_t>(doc.Bytes().size());
  Pos p = 0;
  for (uint32_t line = 1; line <= f.lines; ++line) {
    const Pos start = p;
    viewer::ReadLine(doc, start, [&](const Code& c) {
      switch (c.kind) {
        case CodeKind::kRun:
          // run_min starts at 0, which no later minimum could rise above, so the first run sets it
          // outright. Counts of 5, 3 and 9 give a minimum of 3 and a maximum of 9.
          f.run_min = f.runs == 0 ? c.count : std::min<uint32_t>(f.run_min, c.count);
          f.run_max = std::max<uint32_t>(f.run_max, c.count);
          ++f.runs;
          if (c.count == viewer::kCR) ++f.runs_count_13;
          // Counts runs and not the bytes they expand to: one run of 40 blanks adds 1.
          ++f.run_bytes[c.value];
          break;
        case CodeKind::kEscape:
          ++f.escapes[c.value];
          break;
        case CodeKind::kStrayTilde:
          ++f.broken_escapes;
          ++f.broken_failing[c.value];
          // A TAB right after a stray "~" is reported as that code's value, so it is added to the
          // tabs here.
          if (c.value == viewer::kTab) ++f.tabs;
          break;
        case CodeKind::kContentsMarker:
          ++f.contents_markers;
          // Only a marker at the line's first byte makes an entry; the same test below picks out
          // the chapter targets.
          if (c.pos == start) ++f.contents_entries;
          break;
        case CodeKind::kChapterMarker:
          ++f.chapter_markers[c.value];
          if (c.pos == start) ++f.chapter_targets;
          break;
        case CodeKind::kTab:
          ++f.tabs;
          break;
        default:
          break;
      }
    });
    bool shows = false;
    uint32_t count = 0;
    // The search's mode, TABs expanded: the screen's columns.
    viewer::DecodeLine(doc, start, viewer::kModeSearch, count, [&](uint8_t b) {
      if (b != 0x20 && b != 0x00 && b != 0xFF && b != viewer::kTab && b != viewer::kCR)
        shows = true;
    });
    if (!shows) ++f.empty_looking;
    if (count - 1 > f.widest || f.widest_line == 0) {
      f.widest = count - 1;
      f.widest_line = line;
    }
    p = viewer::SkipLine(doc, p);
  }
  return f;
}

// The document must hold a whole header, because its fields are read before CheckStructure is
// asked.
std::string FormatInfo(const viewer::Document& doc, const std::string& what) {
  const viewer::DocumentHeader& h = doc.Header();
  std::string o = what + "\n";
  auto line = [&](const std::string& label, const std::string& value) {
    o += label + ": " + value + "\n";
  };

  line("title", "\"" + Glyphs(h.title.data(), h.title.size()) + "\"");
  line("status template", "\"" + Glyphs(h.status.data(), h.status.size()) + "\"");
  const size_t name_length = static_cast<size_t>(
      std::find(h.file_name.begin(), h.file_name.end(), 0) - h.file_name.begin());
  std::string name = "\"" + Glyphs(h.file_name.data(), name_length) + "\"";
  // A name that fills the field still counts as ended when name_end is 0, so the note appears only
  // when both places lack the 0 byte.
  if (name_length == h.file_name.size() && h.name_end != 0)
    name += " (not ended by a 0 byte at offset 96)";
  line("file name", name);
  line("start attribute", Hex(h.start_attr, 2));
  line("bar attribute", Hex(h.bar_attr, 2));
  line("contents attribute", Hex(h.contents_attr, 2));
  line("selection attribute", Hex(h.selection_attr, 2));
  // A paragraph is 16 bytes: 0x0123 paragraphs and 0x0004 bytes give 0x1234, or 4660, which is
  // then compared with the document's length.
  const uint32_t eoi = h.eoi_paragraphs * 16u + h.eoi_bytes;
  line("end of image",
       Hex(h.eoi_paragraphs, 4) + " paragraphs, " + Hex(h.eoi_bytes, 4) +
           " bytes: " + std::to_string(eoi) +
           (eoi == doc.Bytes().size() ? ", the document's length" : ", not the document's length"));

  const Figures f = CountFigures(doc);
  line("lines", std::to_string(f.lines));
  line("text bytes", std::to_string(f.text_bytes) + " (padding included)");
  line("document bytes", std::to_string(f.document_bytes));
  line("lines that show no character", std::to_string(f.empty_looking));
  line("widest line",
       f.lines ? std::to_string(f.widest) + " columns (line " + std::to_string(f.widest_line) + ")"
               : "none");
  // Without runs the minimum and maximum are both still 0 and mean nothing, so "none" is printed
  // instead.
  line("runs", f.runs ? std::to_string(f.runs) + ", counts " + std::to_string(f.run_min) + " to " +
                            std::to_string(f.run_max)
                      : "none");
  line("runs whose count byte is 13", std::to_string(f.runs_count_13));
  line("repeated bytes", f.runs ? Tally(f.run_bytes, ByteShown) : "none");
  uint32_t escapes = 0;
  for (const auto& [v, n] : f.escapes) escapes += n;
  line("attribute escapes", escapes ? std::to_string(escapes) + ": " +
                                          Tally(f.escapes,
                                                [](uint8_t v) {
                                                  char buf[8];
                                                  std::snprintf(buf, sizeof buf, "\"~%02X\"", v);
                                                  return std::string(buf);
                                                })
                                    : "none");
  line("other \"~\"", f.broken_escapes ? std::to_string(f.broken_escapes) + ", followed by " +
                                             Tally(f.broken_failing, ByteShown)
                                       : "none");
  line("contents markers", std::to_string(f.contents_markers) + " (" +
                               std::to_string(f.contents_entries) +
                               " begin a line: contents entries)");
  uint32_t chapters = 0;
  for (const auto& [d, n] : f.chapter_markers) chapters += n;
  std::string chapter_list;
  // Listed in digit order, as the map keeps it, and not by frequency as Tally does. The key is the
  // digit's character code, so it is appended as it stands.
  for (const auto& [d, n] : f.chapter_markers) {
    chapter_list += (chapter_list.empty() ? "" : ", ") + std::string("\"~#") +
                    static_cast<char>(d) + "\" " + std::to_string(n);
  }
  line("chapter markers", chapters ? std::to_string(chapters) + ": " + chapter_list + " (" +
                                         std::to_string(f.chapter_targets) + " begin a line)"
                                   : "none");
  line("tabs", std::to_string(f.tabs));

  const Structure s = CheckStructure(doc);
  const Rules r = CheckRules(doc);
  for (int i = 0; i < 3; ++i) {
    line("rule " + std::to_string(i + 1) + ", " + kRuleText[i],
         r.breaks[i] ? "broken " + std::to_string(r.breaks[i]) + " times, first on line " +
                           std::to_string(r.first_line[i])
                     : "holds");
  }
  line("structure",
       s.ok ? "ok: every line ends inside the text, and 25 padding lines follow" : s.problem);
  // The padding is described only for an ok structure: otherwise the walk may have stopped before
  // bytes_after was set.
  if (s.ok) {
    line("padding", s.padding_exact
                        ? "25 empty lines end the document"
                        : std::to_string(s.bytes_after) +
                              " bytes follow the last counted line, not just 25 CR bytes");
  }
  return o;
}

std::vector<uint8_t> PlainText(const viewer::Document& doc, uint8_t mode) {
  std::vector<uint8_t> out;
  // A first guess that allows one LF for each line; runs may expand past it, and the vector then
  // grows.
  out.reserve(doc.TextSize() + doc.LineCount());
  viewer::DecodeDocument(
      doc, mode, [&](uint8_t b) { out.push_back(b); },
      [&] {
        // The decoded bytes already end in CR, so adding LF here completes the CR LF pair.
        out.push_back(viewer::kLF);
        return true;
      });
  return out;
}

std::vector<uint8_t> PlainTextUtf8(const viewer::Document& doc, uint8_t mode) {
  std::vector<uint8_t> out;
  out.reserve(doc.TextSize() + doc.LineCount());
  viewer::DecodeDocumentUtf8(doc, mode, [&](std::string_view piece) {
    // The pieces bring their own line ends, so nothing is added here.
    out.insert(out.end(), piece.begin(), piece.end());
    return true;
  });
  return out;
}

void StreamPlainText(const viewer::Document& doc, uint8_t mode, bool utf8,
                     const std::function<void(std::span<const uint8_t>)>& write) {
  std::vector<uint8_t> piece;
  piece.reserve(kTextPieceBytes);
  const auto put = [&](std::string_view bytes) {
    // Writes out what is held before a sequence that would not fit, so no UTF-8 glyph is split
    // between two writes. With 65530 bytes held and 10 arriving, the 65530 go out and the 10 start
    // the next piece.
    if (piece.size() + bytes.size() > kTextPieceBytes) {
      // The span points into a buffer that is cleared and refilled, so the receiver must use or
      // copy the bytes before it returns.
      write(piece);
      piece.clear();
    }
    piece.insert(piece.end(), bytes.begin(), bytes.end());
  };
  if (utf8) {
    viewer::DecodeDocumentUtf8(doc, mode, [&](std::string_view bytes) {
      put(bytes);
      return true;
    });
  } else {
    const auto byte = [&](uint8_t b) {
      // Single bytes can be cut anywhere, so each piece but the last is exactly kTextPieceBytes
      // long, and a CR and its LF may fall into different pieces.
      if (piece.size() == kTextPieceBytes) {
        write(piece);
        piece.clear();
      }
      piece.push_back(b);
    };
    viewer::DecodeDocument(doc, mode, byte, [&] {
      byte(viewer::kLF);
      return true;
    });
  }
  // Hands over the remainder; a document without lines leads to no write at all.
  if (!piece.empty()) write(piece);
}

}  // namespace mkdoc
