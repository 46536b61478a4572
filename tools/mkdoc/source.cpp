#include "tools/mkdoc/source.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/utf8.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/shown.h"
#include "viewer/line_codes.h"

namespace mkdoc {
namespace {

constexpr uint32_t kMaxLines = 65535;

std::string ByteName(uint8_t b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

using pc::AppendUtf8;

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// A character as messages show it: "€" (U+20AC), or U+0007 for a control.
std::string CharName(char32_t cp) {
  if (IsControl(cp)) return CodePointName(cp);
  std::string s;
  AppendUtf8(s, cp);
  return "\"" + Shown(s) + "\" (" + CodePointName(cp) + ")";
}

std::string Utf8(std::span<const char32_t> chars) {
  std::string s;
  for (char32_t cp : chars) AppendUtf8(s, cp);
  return s;
}

bool IsBlank(char32_t cp) { return cp == ' ' || cp == '\t'; }

// A text line kept this long at most where a text is shown rather than
// encoded as a source: an encoded line, its CR included, fits 65,535 bytes.
constexpr size_t kMaxShownLine = 65000;

// Where Decode met a byte that begins no valid UTF-8 in a source: the
// fault is reported there, and no later step reports the character again.
constexpr char32_t kReported = 0xFFFFFFFF;

// Reads the lines of one source and collects its faults; reading goes on
// after each, so that one run reports them all.
class Reader {
 public:
  // stand_ins: set where a text is shown rather than refused; what a
  // source may not hold becomes the stand-in, counted there.
  // force: see SourceOptions::force.
  Reader(const std::string& file, uint32_t* stand_ins, const SourceOptions& options)
      : file_(file),
        stand_ins_(stand_ins),
        force_(options.force),
        typographic_(options.typographic) {}

  void Fault(uint32_t line, uint32_t column, std::string reason) {
    faults_.emplace_back(file_, line, column, std::move(reason));
  }
  size_t FaultCount() const { return faults_.size(); }
  void DropFaults() { faults_.clear(); }
  std::vector<SourceError> TakeFaults() { return std::move(faults_); }

  // The faults of one line, found by its decoding and then by its
  // characters, from faults_[from] on: put in the order of their columns.
  void OrderFaultsFrom(size_t from) {
    for (size_t i = from + 1; i < faults_.size(); ++i) {
      for (size_t j = i; j > from && faults_[j].column() < faults_[j - 1].column(); --j)
        std::swap(faults_[j], faults_[j - 1]);
    }
  }
  std::vector<SourceWarning> TakeWarnings() { return std::move(warnings_); }

  // One line's bytes (no LF) as code points; column = characters before + 1.
  // A byte that begins no valid sequence is kReported, or U+FFFD (which the
  // code page has not) where stand-ins are taken.
  std::vector<char32_t> Decode(std::span<const uint8_t> b, uint32_t line) {
    std::vector<char32_t> out;
    out.reserve(b.size());
    size_t i = 0;
    while (i < b.size()) {
      const uint8_t c = b[i];
      const uint32_t column = static_cast<uint32_t>(out.size() + 1);
      if (c < 0x80) {
        out.push_back(c);
        ++i;
        continue;
      }
      const pc::Utf8Char u = pc::DecodeUtf8(
          std::string_view(reinterpret_cast<const char*>(b.data()) + i, b.size() - i));
      std::string fault;
      switch (u.status) {
        case pc::Utf8Status::kOk:
          break;
        case pc::Utf8Status::kStrayContinuation:
          fault = "invalid UTF-8: continuation byte " + ByteName(c) + " without a lead byte";
          break;
        case pc::Utf8Status::kInvalidByte:
          fault = "invalid UTF-8: byte " + ByteName(c) + " never occurs in UTF-8";
          break;
        case pc::Utf8Status::kIncomplete:
        case pc::Utf8Status::kCutShort:
          fault =
              "invalid UTF-8: the sequence that begins with byte " + ByteName(c) + " is cut short";
          break;
        case pc::Utf8Status::kOverlong:
          fault = "invalid UTF-8: overlong encoding of " + CodePointName(u.cp);
          break;
        case pc::Utf8Status::kSurrogate:
          fault = "invalid UTF-8: encodes the surrogate " + CodePointName(u.cp);
          break;
        case pc::Utf8Status::kBeyondUnicode:
          fault = "invalid UTF-8: beyond U+10FFFF";
          break;
      }
      if (!fault.empty()) {
        if (stand_ins_ == nullptr) Fault(line, column, fault);
        out.push_back(stand_ins_ == nullptr ? kReported : 0xFFFD);
        ++i;
        continue;
      }
      out.push_back(u.cp);
      i += u.length;
    }
    return out;
  }

  // A document line in code page 437; a character at fault is the
  // stand-in. Where stand-ins are taken, every character refused here is
  // the stand-in, a no-break space a blank (it looks the same and needs no
  // run), and a line is cut to kMaxShownLine.
  std::vector<uint8_t> LineBytes(std::span<const char32_t> chars, uint32_t line) {
    if (stand_ins_ != nullptr) return ShownLineBytes(chars);
    std::vector<uint8_t> out;
    out.reserve(chars.size());
    for (size_t j = 0; j < chars.size(); ++j) {
      const char32_t cp = chars[j];
      const uint32_t column = static_cast<uint32_t>(j + 1);
      const std::string fault = LineCharFault(cp);
      if (cp == kReported || !fault.empty()) {
        if (const auto stand_in = StandIn(cp)) {
          out.insert(out.end(), stand_in->begin(), stand_in->end());
          Replaced(cp);
          continue;
        }
        if (!fault.empty()) Fault(line, column, fault);
        out.push_back(kStandIn);
        continue;
      }
      out.push_back(cp == '\t' ? viewer::kTab : *pc::UnicodeToCp437(cp));
    }
    WarnReplaced(line);
    return out;
  }

  // A header text value in code page 437, without the characters at fault.
  // The title and the status template (shown_by_bios) go out through the
  // BIOS string output, which acts on some bytes instead of showing them.
  std::vector<uint8_t> HeaderText(std::span<const char32_t> chars, uint32_t line,
                                  uint32_t first_column, std::string_view field,
                                  bool shown_by_bios) {
    std::vector<uint8_t> out;
    for (size_t j = 0; j < chars.size(); ++j) {
      const char32_t cp = chars[j];
      const uint32_t column = first_column + static_cast<uint32_t>(j);
      if (cp == kReported) continue;
      if (IsControl(cp)) {
        Fault(line, column,
              "control character " + CodePointName(cp) + " in the " + std::string(field));
        continue;
      }
      const std::optional<uint8_t> b = pc::UnicodeToCp437(cp);
      if (!b) {
        if (const auto stand_in = shown_by_bios ? StandIn(cp) : std::nullopt) {
          out.insert(out.end(), stand_in->begin(), stand_in->end());
          Replaced(cp);
          continue;
        }
        Fault(line, column, CharName(cp) + " has no code page 437 byte");
        continue;
      }
      if (shown_by_bios && IsBiosControlByte(*b)) {
        const std::string problem = CharName(cp) + " is " + BiosControlProblem(*b, field);
        if (!force_) {
          Fault(line, column, problem + " (--force keeps it)");
          continue;
        }
        warnings_.push_back({line, "column " + std::to_string(column) + ": " + problem +
                                       "; kept, as --force asks"});
      }
      out.push_back(*b);
    }
    WarnReplaced(line);
    return out;
  }

 private:
  // The stand-in of a typographic character (of Unicode's general
  // punctuation: quotes, dashes, the ellipsis, special blanks) that code
  // page 437 lacks, where one is asked for; none that holds "~", which a document
  // reads as markup, or a byte a line cannot hold.
  std::optional<std::string_view> StandIn(char32_t cp) const {
    if (typographic_ == nullptr || cp < 0x2000 || cp > 0x206F) return std::nullopt;
    const std::optional<std::string_view> s = typographic_(cp);
    if (!s || std::any_of(s->begin(), s->end(), [](char c) {
          const auto b = static_cast<uint8_t>(c);
          return b < 0x20 || b == 0x7F || b == 0xFF || b == viewer::kTilde;
        })) {
      return std::nullopt;
    }
    return s;
  }

  // A character replaced by its stand-in in the line being read.
  void Replaced(char32_t cp) {
    if (std::find(replaced_.begin(), replaced_.end(), cp) == replaced_.end())
      replaced_.push_back(cp);
  }

  // One warning naming the characters replaced in `line`, if any.
  void WarnReplaced(uint32_t line) {
    if (replaced_.empty()) return;
    std::string text;
    for (char32_t cp : replaced_) {
      const std::string_view stand_in = *typographic_(cp);
      text += (text.empty() ? "" : ", ") + CharName(cp) + " as \"" + std::string(stand_in) + "\"";
    }
    warnings_.push_back(
        {line, "replaced by code page 437 stand-ins (--strict refuses them): " + text});
    replaced_.clear();
  }

  // Why a character cannot stand in a document line; empty when it can.
  static std::string LineCharFault(char32_t cp) {
    if (cp == '\t' || cp == kReported) return "";
    if (cp == '\r') return "a carriage return (U+000D) inside a line; lines end with LF or CR LF";
    if (IsControl(cp)) return "control character " + CodePointName(cp) + " in a line";
    const std::optional<uint8_t> b = pc::UnicodeToCp437(cp);
    if (!b) return CharName(cp) + " has no code page 437 byte";
    if (*b == viewer::kCR)
      return CharName(cp) + " is code page 437 byte 0x0D, the line end; it cannot stand in a line";
    if (*b == viewer::kTab) {
      return CharName(cp) +
             " is code page 437 byte 0x09, which the viewer shows as a tab; write a TAB for a tab";
    }
    return "";
  }

  std::vector<uint8_t> ShownLineBytes(std::span<const char32_t> chars) {
    std::vector<uint8_t> out;
    out.reserve(chars.size());
    for (size_t j = 0; j < chars.size() && out.size() < kMaxShownLine; ++j) {
      const char32_t cp = chars[j];
      if (cp == '\t') {
        out.push_back(viewer::kTab);
        continue;
      }
      const std::optional<uint8_t> b = IsControl(cp) ? std::nullopt : pc::UnicodeToCp437(cp);
      if (!b || *b == viewer::kCR || *b == viewer::kTab) {
        out.push_back(kStandIn);
        ++*stand_ins_;
      } else {
        out.push_back(*b == viewer::kRun ? 0x20 : *b);
      }
    }
    return out;
  }

  const std::string& file_;
  uint32_t* stand_ins_;
  bool force_;
  TypographicStandIn typographic_;
  std::vector<char32_t> replaced_;  // in the line being read
  std::vector<SourceError> faults_;
  std::vector<SourceWarning> warnings_;
};

enum Key { kTitle, kStatus, kFile, kAttr, kBar, kContents, kSelection, kKeyCount };
constexpr std::array<std::string_view, kKeyCount> kKeys = {"title", "status",   "file",     "attr",
                                                           "bar",   "contents", "selection"};

// The keys are ASCII: a line's bytes tell whether it begins with one.
bool BeginsWithKey(std::span<const uint8_t> line) {
  for (std::string_view key : kKeys) {
    if (line.size() > key.size() && std::equal(key.begin(), key.end(), line.begin()) &&
        line[key.size()] == ':') {
      return true;
    }
  }
  return false;
}

std::optional<uint8_t> ParseAttribute(std::span<const char32_t> v) {
  if (v.size() == 4 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v = v.subspan(2);
  if (v.size() != 2) return std::nullopt;
  int value = 0;
  for (char32_t cp : v) {
    if (cp >= 0x80) return std::nullopt;
    const int h = viewer::HexValue(static_cast<uint8_t>(cp));
    // HexValue also takes the code page 437 letters 0xC1.., which cp < 0x80 excludes.
    if (h < 0) return std::nullopt;
    value = value * 16 + h;
  }
  return static_cast<uint8_t>(value);
}

// One line of the source as it stands in the file, without its line end.
struct RawLine {
  uint32_t number;
  std::span<const uint8_t> bytes;
};

std::span<const uint8_t> WithoutByteOrderMark(std::span<const uint8_t> text) {
  if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF)
    return text.subspan(3);
  return text;
}

// The lines: split at LF; a CR right before the LF belongs to the line end.
// They are decoded later, each when its turn comes, so that faults are
// found in the order of the file.
std::vector<RawLine> SplitLines(std::span<const uint8_t> text) {
  std::vector<RawLine> raw;
  size_t begin = 0;
  uint32_t number = 0;
  while (begin < text.size()) {
    ++number;
    size_t end = begin;
    while (end < text.size() && text[end] != '\n') ++end;
    size_t stop = end;
    if (end < text.size() && stop > begin && text[stop - 1] == '\r') --stop;
    raw.push_back({number, text.subspan(begin, stop - begin)});
    begin = end + 1;
  }
  return raw;
}

// A header line's value: from the first non-blank after the colon to the
// last non-blank of the line; a value in double quotes is what stands
// between them. column is that of its first character.
struct HeaderValue {
  std::span<const char32_t> chars;
  uint32_t column;
};

HeaderValue ValueAfter(std::span<const char32_t> chars, size_t colon) {
  size_t v = colon + 1;
  size_t end = chars.size();
  while (v < end && IsBlank(chars[v])) ++v;
  while (end > v && IsBlank(chars[end - 1])) --end;
  if (end - v >= 2 && chars[v] == '"' && chars[end - 1] == '"') ++v, --end;
  return {chars.subspan(v, end - v), static_cast<uint32_t>(v + 1)};
}

// One header field set from its value on `line`; a value at fault leaves
// the field as it was.
void SetField(Reader& r, Key k, const std::string& key, HeaderValue value, uint32_t line,
              DocumentSettings& s) {
  const uint32_t column = value.column;
  // A character that is no UTF-8 has been reported: the field is not set.
  const bool unread =
      std::find(value.chars.begin(), value.chars.end(), kReported) != value.chars.end();
  const size_t faults = r.FaultCount();
  const auto faulty = [&] { return unread || r.FaultCount() != faults; };
  const auto fits = [&](size_t length, size_t limit) {
    if (length <= limit) return true;
    r.Fault(line, column,
            key + " is " + std::to_string(length) + " characters long; at most " +
                std::to_string(limit) + " fit");
    return false;
  };
  const auto attribute = [&](uint8_t& field) {
    if (faulty()) return;
    const std::optional<uint8_t> a = ParseAttribute(value.chars);
    if (!a) {
      r.Fault(line, column,
              key + " must be two hex digits, optionally after 0x (such as 70 or 0x1F), not \"" +
                  Shown(Utf8(value.chars)) + "\"");
      return;
    }
    field = *a;
  };

  switch (k) {
    case kTitle: {
      const auto bytes = r.HeaderText(value.chars, line, column, "title", true);
      if (faulty() || !fits(bytes.size(), s.title.size())) return;
      s.title.fill(' ');
      std::copy(bytes.begin(), bytes.end(), s.title.begin() + (s.title.size() - bytes.size()) / 2);
      return;
    }
    case kStatus: {
      const auto bytes = r.HeaderText(value.chars, line, column, "status template", true);
      if (faulty() || !fits(bytes.size(), s.status.size())) return;
      s.status.fill(' ');
      std::copy(bytes.begin(), bytes.end(), s.status.begin());
      return;
    }
    case kFile: {
      const auto bytes = r.HeaderText(value.chars, line, column, "file name", false);
      if (!fits(value.chars.size(), s.file_name.size()) || faulty()) return;
      const std::string_view name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const pc::DosNameCheck check = pc::CheckDosFileName(name);
      if (check.fault != pc::DosNameFault::kNone) {
        const bool at_char = check.fault == pc::DosNameFault::kCharacter ||
                             check.fault == pc::DosNameFault::kFirstCharacter;
        r.Fault(line, column + (at_char ? static_cast<uint32_t>(check.at) : 0),
                FileNameProblem(check, at_char ? CharName(value.chars[check.at]) : std::string()));
        return;
      }
      if (const std::string problem = WriteOutNameProblem(name); !problem.empty()) {
        r.Fault(line, column, problem);
        return;
      }
      s.file_name.fill(0);
      std::copy(bytes.begin(), bytes.end(), s.file_name.begin());
      return;
    }
    case kAttr:
      return attribute(s.start_attr);
    case kBar:
      return attribute(s.bar_attr);
    case kContents:
      return attribute(s.contents_attr);
    case kSelection:
      return attribute(s.selection_attr);
    case kKeyCount:
      return;
  }
}

// One "key: value" line of the header. seen holds the line of each key
// given so far (0 for none).
void ReadHeaderLine(Reader& r, std::span<const char32_t> chars, uint32_t line,
                    std::array<uint32_t, kKeyCount>& seen, DocumentSettings& s) {
  const auto colon = std::find(chars.begin(), chars.end(), U':');
  if (colon == chars.end()) {
    r.Fault(line, 1, "a header line is \"key: value\", and the header ends at a line \"---\"");
    return;
  }
  const std::string key = Utf8(std::span(chars.begin(), colon));
  const auto known = std::find(kKeys.begin(), kKeys.end(), key);
  if (known == kKeys.end()) {
    r.Fault(line, 1,
            "unknown header key \"" + Shown(key) +
                "\" (the keys are title, status, file, attr, bar, contents, selection)");
    return;
  }
  const Key k = static_cast<Key>(known - kKeys.begin());
  if (seen[k]) {
    r.Fault(line, 1,
            "duplicate header key \"" + key + "\" (first given on line " + std::to_string(seen[k]) +
                ")");
    return;
  }
  seen[k] = line;
  SetField(r, k, key, ValueAfter(chars, static_cast<size_t>(colon - chars.begin())), line, s);
}

// The header, where the first line begins with a key, into source; gives
// the index of the first line of the text. A header without its closing
// line is read up to its first fault, which is reported alone, or, when
// all of it reads, reported once as unclosed; there is no text then.
size_t ReadHeader(Reader& r, std::span<const RawLine> raw, Source& source) {
  if (raw.empty() || !BeginsWithKey(raw[0].bytes)) return 0;
  const auto end = std::find_if(raw.begin(), raw.end(), [](const RawLine& l) {
    return l.bytes.size() == 3 && l.bytes[0] == '-' && l.bytes[1] == '-' && l.bytes[2] == '-';
  });
  const bool closed = end != raw.end();
  const size_t faults = r.FaultCount();
  std::array<uint32_t, kKeyCount> seen{};
  for (auto i = raw.begin(); i != end; ++i) {
    const size_t before = r.FaultCount();
    const std::vector<char32_t> chars = r.Decode(i->bytes, i->number);
    if (std::all_of(chars.begin(), chars.end(), IsBlank)) continue;
    ReadHeaderLine(r, chars, i->number, seen, source.settings);
    r.OrderFaultsFrom(before);
    if (!closed && r.FaultCount() != faults) return raw.size();
  }
  if (!closed) {
    r.Fault(raw[0].number, 1, "the header that begins here has no closing line \"---\"");
    return raw.size();
  }
  source.has_header = true;
  return static_cast<size_t>(end - raw.begin()) + 1;
}

// The lines of the text from raw[first] on, into source.
void ReadText(Reader& r, std::span<const RawLine> raw, size_t first, bool stand_ins,
              Source& source) {
  for (size_t i = first; i < raw.size(); ++i) {
    if (source.lines.size() == kMaxLines) {
      if (stand_ins) {
        source.lines_left_out = static_cast<uint32_t>(raw.size() - i);
        return;
      }
      r.Fault(raw[i].number, 1, "more than 65535 lines; the line count holds at most 65535");
      return;
    }
    const size_t before = r.FaultCount();
    source.lines.push_back(
        {raw[i].number, r.LineBytes(r.Decode(raw[i].bytes, raw[i].number), raw[i].number)});
    r.OrderFaultsFrom(before);
  }
}
}  // namespace

std::string WriteOutNameProblem(std::string_view name) {
  if (pc::IsDosDeviceName(name)) {
    return "file \"" + Shown(name) +
           "\" names a DOS device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CLOCK$, in "
           "any letter case and with any extension), which write-out cannot make a file of";
  }
  if (!name.empty() && name[0] == '-') {
    return "file \"" + Shown(name) +
           "\" begins with \"-\", which a command line reads as an option";
  }
  return "";
}

std::string FileNameProblem(pc::DosNameCheck check, const std::string& char_name) {
  switch (check.fault) {
    case pc::DosNameFault::kEmpty:
      return "file needs a name, a DOS 8.3 name such as HANDBUCH.TXT";
    case pc::DosNameFault::kCharacter:
      return char_name + " cannot stand in a DOS file name";
    case pc::DosNameFault::kFirstCharacter:
      return char_name + " cannot begin a DOS file name";
    case pc::DosNameFault::kBase:
      return "file is no DOS 8.3 name: 1 to 8 characters go before the dot";
    case pc::DosNameFault::kExtension:
      return "file is no DOS 8.3 name: one dot, then 1 to 3 characters";
    case pc::DosNameFault::kNone:
      break;
  }
  return "";
}

bool IsBiosControlByte(uint8_t b) {
  return b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D;
}

std::string BiosControlProblem(uint8_t b, std::string_view field) {
  const char* what = b == 0x07   ? "BEL, which rings the bell"
                     : b == 0x08 ? "BS, which moves the cursor back"
                     : b == 0x09 ? "TAB, which moves the cursor on"
                     : b == 0x0A ? "LF, which moves the cursor down a row"
                                 : "CR, which moves the cursor to the row's start";
  return "code page 437 byte " + ByteName(b) + ": on a PC the BIOS output of the " +
         std::string(field) + " takes it as a command instead of showing it (" + what + ")";
}

std::string CodePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

Source ParseSource(std::span<const uint8_t> text, const std::string& file,
                   const SourceOptions& options, std::vector<SourceError>& faults) {
  Source source;
  Reader r(file, options.stand_ins ? &source.stand_ins : nullptr, options);
  source.file = file;
  source.settings = DocumentSettings::Defaults();
  const std::vector<RawLine> raw = SplitLines(WithoutByteOrderMark(text));

  size_t first = ReadHeader(r, raw, source);
  if (options.stand_ins && r.FaultCount() != 0) {
    // A shown text whose header does not read as one is text from its first line.
    r.DropFaults();
    source.settings = DocumentSettings::Defaults();
    source.has_header = false;
    first = 0;
  }
  ReadText(r, raw, first, options.stand_ins, source);
  source.warnings = r.TakeWarnings();
  std::vector<SourceError> found = r.TakeFaults();
  faults.insert(faults.end(), found.begin(), found.end());
  return source;
}

Source ParseSource(std::span<const uint8_t> text, const std::string& file,
                   const SourceOptions& options) {
  std::vector<SourceError> faults;
  Source source = ParseSource(text, file, options, faults);
  ThrowFaults(std::move(faults));
  return source;
}

}  // namespace mkdoc
