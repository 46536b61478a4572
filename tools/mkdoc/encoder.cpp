/*
 * Turns source lines into document bytes: the head, each line's codes with a CR, then the padding
 * and end words. Each line is first read literally to mark where ordinary characters begin, and a
 * second pass uses those marks to choose between runs and literal bytes. A line that cannot be
 * encoded becomes a fault with its position, so one pass over the source gathers them all; the
 * overload without a fault list throws them together.
 */
#include "tools/mkdoc/encoder.h"

#include <algorithm>

#include "viewer/line_codes.h"

namespace mkdoc {
namespace {

// Runs of `count` times c, in pieces of at most 256.
void PutRuns(std::vector<uint8_t>& out, uint8_t c, size_t count) {
  while (count > 0) {
    const size_t n = std::min<size_t>(count, 256);
    out.push_back(viewer::kRun);
    // A full piece of 256 is stored as count 0: 600 bytes become pieces with counts 0, 0 and 88.
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(c);
    count -= n;
  }
}

}  // namespace

std::vector<uint8_t> EncodeLine(std::span<const uint8_t> line) {
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    if (line[i] == viewer::kCR) {
      throw LineEncodeError(static_cast<uint32_t>(i + 1), "byte 0x0D (CR) inside a line");
    }
  }
  // Where the literal reading (0xFF an ordinary byte) sees an ordinary
  // character begin; only there may a run begin.
  std::vector<uint8_t> literal(line.begin(), line.end());
  // The literal reading needs a line end to stop at; it sits at index n, hence the n + 1 marks.
  literal.push_back(viewer::kCR);
  std::vector<bool> ordinary(n + 1, false);
  viewer::ReadLine<viewer::Reading::kLiteral>(viewer::TextBytes{literal}, 0,
                                              [&](const viewer::Code& c) {
                                                if (c.kind == viewer::CodeKind::kCharacter)
                                                  ordinary[c.pos] = true;
                                              });

  std::vector<uint8_t> out;
  out.reserve(n + 1);
  size_t i = 0;
  while (i < n) {
    const uint8_t c = line[i];
    size_t k = 1;
    while (i + k < n && line[i + k] == c) ++k;
    const uint32_t column = static_cast<uint32_t>(i + 1);
    if (c == viewer::kRun) {
      if (!ordinary[i]) {
        // For "~", 0xFF the index is 1, so this is false; for "~4", 0xFF the byte before is the
        // digit, so it is true.
        const bool after_digit = i >= 2 && line[i - 1] != viewer::kTilde;
        throw LineEncodeError(
            column,
            std::string("no encoding keeps the document rules: a no-break space (U+00A0) ") +
                (after_digit ? "after \"~\" and a hex digit" : "right after a \"~\"") +
                " would be read as part of an escape, and its byte 0xFF can only be stored as a "
                "run");
      }
      if (i + k == n) {
        throw LineEncodeError(
            column,
            "no encoding keeps the document rules: a line cannot end with a no-break space "
            "(U+00A0); "
            "its byte 0xFF right before the line end would make the CR a run count");
      }
      PutRuns(out, c, k);
      i += k;
      continue;
    }
    // A run takes three bytes, so four equal bytes are the fewest that get shorter.
    if (k >= 4 && ordinary[i] && c != viewer::kTilde && c != viewer::kTab) {
      // For k = 258 the remainder 2 stays literal: 3 + 2 bytes instead of two runs' 6. For k = 260
      // the remainder 4 becomes a second run.
      const size_t whole = k - (k % 256 < 4 ? k % 256 : 0);  // a short tail stays literal
      PutRuns(out, c, whole);
      out.insert(out.end(), k - whole, c);
      i += k;
      continue;
    }
    // Advances by one byte, not k, so the rest of a stretch is judged anew: in "~xxxxx" the first
    // x stays literal and the other four become a run.
    out.push_back(c);
    ++i;
  }
  if (out.size() + 1 > kMaxEncodedLine) {
    throw LineEncodeError(1, "the line encodes to " + std::to_string(out.size() + 1) +
                                 " bytes with its line end; at most " +
                                 std::to_string(kMaxEncodedLine) + " fit");
  }
  return out;
}

std::vector<uint8_t> EncodeDocument(const Source& source) {
  std::vector<SourceError> faults;
  std::vector<uint8_t> doc = EncodeDocument(source, faults);
  ThrowFaults(std::move(faults));
  return doc;
}

std::vector<uint8_t> EncodeDocument(const Source& source, std::vector<SourceError>& faults) {
  // Thrown even when faults are being collected, before the count is narrowed to 16 bits.
  if (source.lines.size() > 0xFFFF) {
    throw Error(source.file + ": more than 65535 lines; the line count holds at most 65535");
  }
  std::vector<uint8_t> doc =
      DocumentHead(source.settings, static_cast<uint16_t>(source.lines.size()));

  for (const SourceLine& line : source.lines) {
    try {
      const std::vector<uint8_t> codes = EncodeLine(line.bytes);
      doc.insert(doc.end(), codes.begin(), codes.end());
    } catch (const LineEncodeError& e) {
      faults.emplace_back(source.file, line.number, e.column(), e.what());
    }
    // Added for a failed line too, which then stands as an empty line and keeps the head's line
    // count true.
    doc.push_back(viewer::kCR);
  }
  // Must come last, since the end words are computed from the document's size.
  EndDocument(doc);
  return doc;
}

}  // namespace mkdoc
