#include "tools/mkdoc/text_document.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/pc/cp437.h"
#include "platform/pc/dos_names.h"
#include "platform/pc/transliteration.h"
#include "platform/pc/utf8.h"
#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/source.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/line_codes.h"

namespace mkdoc {
namespace {

bool DosNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}").find(c) != std::string_view::npos;
}

std::string DosPart(std::string_view part, size_t length) {
  std::string out;
  for (const char c : part.substr(0, length)) {
    out += !DosNameCharacter(c)     ? '_'
           : (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A')
                                    : c;
  }
  return out;
}

// `text` (UTF-8) in a header field: centred (a title) or from its start,
// in code page 437 as shown text is; the bytes the BIOS string output acts
// on, and every other below 0x20, as "¿".
template <size_t N>
void PutField(std::array<uint8_t, N>& field, const std::string& text, bool centred, uint8_t fill) {
  field.fill(fill);
  std::string bytes = pc::Utf8LineToCp437(text).bytes;
  for (char& c : bytes) {
    if (static_cast<uint8_t>(c) < 0x20) c = static_cast<char>(pc::kUnknownGlyph);
  }
  const size_t n = std::min(bytes.size(), N);
  const size_t at = centred ? (N - n) / 2 : 0;
  std::copy_n(bytes.begin(), n, field.begin() + at);
}

// ---- SGR colours

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (red and blue swapped).
constexpr std::array<uint8_t, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};

// The 16 PC colours as the VGA shows them.
constexpr std::array<Rgb, 16> kPcRgb = {{{0x00, 0x00, 0x00},
                                         {0x00, 0x00, 0xAA},
                                         {0x00, 0xAA, 0x00},
                                         {0x00, 0xAA, 0xAA},
                                         {0xAA, 0x00, 0x00},
                                         {0xAA, 0x00, 0xAA},
                                         {0xAA, 0x55, 0x00},
                                         {0xAA, 0xAA, 0xAA},
                                         {0x55, 0x55, 0x55},
                                         {0x55, 0x55, 0xFF},
                                         {0x55, 0xFF, 0x55},
                                         {0x55, 0xFF, 0xFF},
                                         {0xFF, 0x55, 0x55},
                                         {0xFF, 0x55, 0xFF},
                                         {0xFF, 0xFF, 0x55},
                                         {0xFF, 0xFF, 0xFF}}};

// The nearest of the first `count` PC colours (16 for a foreground, 8 for
// a background).
int8_t NearestPc(Rgb c, int count) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < count; ++i) {
    const Rgb& p = kPcRgb[static_cast<size_t>(i)];
    const long d = long{c.r - p.r} * (c.r - p.r) + long{c.g - p.g} * (c.g - p.g) +
                   long{c.b - p.b} * (c.b - p.b);
    if (best_d < 0 || d < best_d) best = i, best_d = d;
  }
  return static_cast<int8_t>(best);
}

// Colour n of the 256: the 16, a 6x6x6 cube, 24 greys.
int8_t PcOf256(int n, int count) {
  if (n < 8) return static_cast<int8_t>(kAnsiToPc[static_cast<size_t>(n)]);
  if (n < 16) {
    const int pc = kAnsiToPc[static_cast<size_t>(n - 8)];
    return static_cast<int8_t>(count == 16 ? pc | 8 : pc);
  }
  if (n < 232) {
    constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    const int i = n - 16;
    return NearestPc({kLevel[i / 36], kLevel[i / 6 % 6], kLevel[i % 6]}, count);
  }
  const int v = 8 + 10 * (n - 232);
  return NearestPc({v, v, v}, count);
}

using Style = ShownTextLines::Style;

// The parameters of one SGR sequence: groups split at ";", each group's
// sub-parameters at ":"; an empty parameter is 0. Groups and
// sub-parameters beyond those kept are ignored.
void ApplySgr(std::string_view params, Style& st) {
  constexpr size_t kGroups = 32;
  constexpr size_t kSubs = 6;
  struct Group {
    int v[kSubs] = {};
    uint8_t n = 1;  // sub-parameters given
  };
  Group groups[kGroups];
  size_t count = 1;
  for (const char c : params) {
    Group& g = groups[count - 1];
    if (c == ';') {
      if (count == kGroups) break;
      ++count;
    } else if (c == ':') {
      if (g.n < kSubs) ++g.n;
    } else {
      int& v = g.v[g.n - 1];
      v = std::min(v * 10 + (c - '0'), 100000);
    }
  }
  // An extended colour (38 or 48): its arguments are the group's
  // sub-parameters (38:5:n, 38:2::r:g:b, 38:2:r:g:b) or the groups after it
  // (38;5;n, 38;2;r;g;b), which it then takes. Gives the colour or -1.
  auto extended = [&](size_t& g, int palette) -> int {
    int args[5] = {};
    size_t n = 0;
    const bool subs = groups[g].n > 1;
    if (subs) {
      for (size_t k = 1; k < groups[g].n; ++k) args[n++] = groups[g].v[k];
    } else {
      for (size_t k = g + 1; k < count && n < 5; ++k) args[n++] = groups[k].v[0];
    }
    auto take = [&](size_t k) {
      if (!subs) g += k;
    };
    auto clamp = [](int v) { return std::min(v, 255); };
    if (n >= 2 && args[0] == 5) {
      take(2);
      return args[1] <= 255 ? PcOf256(args[1], palette) : -1;
    }
    if (n >= 4 && args[0] == 2) {
      const size_t first = subs && n >= 5 ? 2 : 1;  // after a colour space id
      take(4);
      return NearestPc({clamp(args[first]), clamp(args[first + 1]), clamp(args[first + 2])},
                       palette);
    }
    return -1;
  };
  for (size_t g = 0; g < count; ++g) {
    const int p = groups[g].v[0];
    if (p == 0) {
      st = Style{};
    } else if (p == 1) {
      st.bold = true;
    } else if (p == 22) {
      st.bold = false;
    } else if (p == 4) {
      st.underline = groups[g].n == 1 || groups[g].v[1] != 0;
    } else if (p == 21) {
      st.underline = true;
    } else if (p == 24) {
      st.underline = false;
    } else if (p == 7) {
      st.reverse = true;
    } else if (p == 27) {
      st.reverse = false;
    } else if (p >= 30 && p <= 37) {
      st.fg = static_cast<int8_t>(kAnsiToPc[static_cast<size_t>(p - 30)]);
    } else if (p >= 90 && p <= 97) {
      st.fg = static_cast<int8_t>(kAnsiToPc[static_cast<size_t>(p - 90)] | 8);
    } else if (p == 39) {
      st.fg = -1;
    } else if (p >= 40 && p <= 47) {
      st.bg = static_cast<int8_t>(kAnsiToPc[static_cast<size_t>(p - 40)]);
    } else if (p >= 100 && p <= 107) {
      st.bg = static_cast<int8_t>(kAnsiToPc[static_cast<size_t>(p - 100)]);
    } else if (p == 49) {
      st.bg = -1;
    } else if (p == 38 || p == 48) {
      const int c = extended(g, p == 38 ? 16 : 8);
      if (c >= 0) (p == 38 ? st.fg : st.bg) = static_cast<int8_t>(c);
    }
    // Everything else (faint, italic, blink, conceal, strike, fonts) has no
    // PC attribute here.
  }
}

// ---- escape sequences

bool IsParameterByte(uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// A control sequence whose introducer ends before i: parameters,
// intermediates, a final byte. An SGR sets st. Gives where the text goes on:
// after the final byte, or at the first byte that belongs to no control
// sequence (the sequence so far dropped).
size_t ReadCsi(std::span<const uint8_t> b, size_t i, Style& st) {
  const size_t params = i;
  while (i < b.size() && IsParameterByte(b[i])) ++i;
  const size_t params_end = i;
  while (i < b.size() && IsIntermediateByte(b[i])) ++i;
  if (i == b.size() || !IsFinalByte(b[i])) return i;
  if (b[i] == 'm' && params_end == i) {
    const std::string_view p(reinterpret_cast<const char*>(b.data()) + params, params_end - params);
    if (p.find_first_not_of("0123456789;:") == std::string_view::npos) ApplySgr(p, st);
  }
  return i + 1;
}

// A control string (OSC, DCS, SOS, PM, APC) whose introducer ends before i:
// dropped up to its terminator (BEL, ESC \, or the C1 ST as UTF-8), or to
// the line end.
size_t SkipControlString(std::span<const uint8_t> b, size_t i) {
  for (; i < b.size(); ++i) {
    if (b[i] == 0x07) return i + 1;
    if (b[i] == 0x1B && i + 1 < b.size() && b[i + 1] == '\\') return i + 2;
    if (b[i] == 0xC2 && i + 1 < b.size() && b[i + 1] == 0x9C) return i + 2;
  }
  return i;
}

// The escape sequence that begins with the ESC before i.
size_t ReadEscape(std::span<const uint8_t> b, size_t i, Style& st) {
  if (i == b.size()) return i;
  const uint8_t c = b[i];
  if (c == '[') return ReadCsi(b, i + 1, st);
  if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') return SkipControlString(b, i + 1);
  if (IsIntermediateByte(c)) {
    while (i < b.size() && IsIntermediateByte(b[i])) ++i;
    if (i < b.size() && b[i] >= 0x30 && b[i] <= 0x7E) ++i;
    return i;
  }
  if (c >= 0x30 && c <= 0x7E) return i + 1;
  return i;  // a lone ESC
}

// ---- the line's cells

struct TextCell {
  char32_t cp = 0;
  Style style;
  bool struck_bold = false;       // overstruck with itself
  bool struck_underline = false;  // overstruck with "_"
};

// Cells a line keeps at most; a line of more would be cut by the codes'
// limit anyway (every cell gives a byte, but for invisible characters).
constexpr size_t kMaxCells = kMaxEncodedLine;

// Bytes of codes a line holds before its CR, and the 3 of the escape
// that ends it in the text's attribute.
constexpr size_t kLineCodes = kMaxEncodedLine - 1;
constexpr size_t kEscapeBytes = 3;

// Lines a document holds: its line count is 16 bits.
constexpr uint32_t kMaxShownLines = 0xFFFF;

constexpr char kHex[] = "0123456789ABCDEF";

// The attribute of a cell in a text shown in `base`.
uint8_t AttributeOf(uint8_t base, const Style& st, bool struck_bold, bool struck_underline) {
  int fg = st.fg >= 0 ? st.fg : base & 0x0F;
  int bg = st.bg >= 0 ? st.bg : (base >> 4) & 0x07;
  const bool bold = st.bold || struck_bold;
  if (st.underline || struck_underline) {
    // Blue, bright where the background is dark (black, blue, red, magenta).
    const bool dark = bg == 0 || bg == 1 || bg == 4 || bg == 5;
    fg = dark ? 9 : 1;
  }
  if (bold) fg |= 8;
  if (st.reverse) {
    const int was = fg;
    fg = bg | (bold ? 8 : 0);
    bg = was & 7;
  }
  uint8_t a = static_cast<uint8_t>((base & 0x80) | (bg << 4) | fg);
  // 00, 11 and 22 are no attributes in a line (blink off, blink on, border):
  // the same colours with a bright foreground.
  if (a == 0x00 || a == 0x11 || a == 0x22) a |= 0x08;
  return a;
}

}  // namespace

ShownTextLines::ShownTextLines(uint8_t attr) : attr_(attr) {}

void ShownTextLines::Append(std::span<const uint8_t> line, std::vector<uint8_t>& out) {
  if (!line.empty() && line.back() == viewer::kCR) line = line.first(line.size() - 1);
  bool cut = false;

  // Overstrike as a terminal prints: BS moves back a cell, and a character
  // written over one merges with it.
  std::vector<TextCell> cells;
  size_t cursor = 0;
  auto put = [&](char32_t cp) {
    if (cp == 0x08) {
      if (cursor > 0) --cursor;
      return;
    }
    if (cursor == cells.size()) {
      if (cells.size() == kMaxCells) {
        cut = true;
        return;
      }
      cells.push_back({cp, style_, false, false});
    } else {
      TextCell& c = cells[cursor];
      if (c.cp == cp) {
        c.struck_bold = true;
      } else if (cp == '_') {
        c.struck_underline = true;
      } else if (c.cp == '_') {
        c = {cp, style_, c.struck_bold, true};
      } else {
        c = {cp, style_, false, false};
      }
    }
    ++cursor;
  };

  // A character waits for the combining marks after it, which compose
  // into it before it is written (and overstrikes).
  bool pending = false;
  char32_t held = 0;
  auto take = [&](char32_t cp) {
    if (pc::IsCombiningMark(cp)) {
      if (!(pending && pc::ComposeInto(held, cp))) ++stand_ins_;  // dropped
      return;
    }
    if (pending) put(held);
    pending = cp != 0x08;
    held = cp;
    if (!pending) put(cp);
  };
  auto settle = [&] {
    if (pending) put(held);
    pending = false;
  };

  size_t i = 0;
  while (i < line.size()) {
    const uint8_t b = line[i];
    if (b == 0x1B) {
      settle();
      i = ReadEscape(line, i + 1, style_);
      continue;
    }
    if (b < 0x80) {
      take(b);
      ++i;
      continue;
    }
    const pc::Utf8Char u = pc::DecodeUtf8(
        std::string_view(reinterpret_cast<const char*>(line.data()) + i, line.size() - i));
    if (u.status != pc::Utf8Status::kOk) {
      take(0xFFFD);
      i += std::max<size_t>(u.length, 1);
      continue;
    }
    i += u.length;
    if (u.cp >= 0x80 && u.cp <= 0x9F) {
      // The C1 controls: CSI and the control strings as their ESC forms,
      // the rest dropped.
      settle();
      if (u.cp == 0x9B) {
        i = ReadCsi(line, i, style_);
      } else if (u.cp == 0x90 || u.cp == 0x98 || u.cp == 0x9D || u.cp == 0x9E || u.cp == 0x9F) {
        i = SkipControlString(line, i);
      }
      continue;
    }
    take(u.cp);
  }
  settle();

  // The cells to codes: an attribute escape where the attribute changes, a
  // run for 4 or more equal bytes (and for every "~", which a run shows
  // as itself), the line ended in the text's attribute.
  uint8_t current = attr_;
  size_t bound = 0;  // the most bytes the codes so far can take
  uint8_t run_byte = 0;
  uint8_t run_attr = 0;
  size_t run_count = 0;
  auto flush = [&] {
    if (run_count == 0) return;
    if (run_attr != current) {
      out.insert(out.end(), {viewer::kTilde, static_cast<uint8_t>(kHex[run_attr >> 4]),
                             static_cast<uint8_t>(kHex[run_attr & 0xF])});
      current = run_attr;
    }
    size_t n = run_count;
    const bool as_run = run_byte == viewer::kTilde || (n >= 4 && run_byte != viewer::kTab);
    while (as_run && n > 0 && (n >= 4 || run_byte == viewer::kTilde)) {
      const size_t k = std::min<size_t>(n, 256);
      out.insert(out.end(), {viewer::kRun, static_cast<uint8_t>(k & 0xFF), run_byte});
      n -= k;
    }
    out.insert(out.end(), n, run_byte);
    run_count = 0;
  };
  auto glyph = [&](uint8_t byte, uint8_t attr) {
    const size_t need =
        (attr != run_attr || run_count == 0 ? kEscapeBytes : 0) + (byte == viewer::kTilde ? 3 : 1);
    if (bound + need + kEscapeBytes > kLineCodes) {
      cut = true;
      return false;
    }
    bound += need;
    if (run_count > 0 && (byte != run_byte || attr != run_attr)) flush();
    run_byte = byte;
    run_attr = attr;
    ++run_count;
    return true;
  };

  for (const TextCell& c : cells) {
    const uint8_t attr = AttributeOf(attr_, c.style, c.struck_bold, c.struck_underline);
    const pc::Cp437Form f = pc::Cp437FormOf(c.cp);
    bool kept = true;
    if (f.kind == pc::Cp437Form::Kind::kUnknown) {
      kept = glyph(pc::kUnknownGlyph, attr);
      if (kept) ++unknown_;
    } else {
      for (const char ch : f.bytes) {
        if (!(kept = glyph(static_cast<uint8_t>(ch), attr))) break;
      }
      if (kept && f.kind == pc::Cp437Form::Kind::kStandIn) ++stand_ins_;
    }
    if (!kept) break;
  }
  flush();
  if (current != attr_) {
    out.insert(out.end(), {viewer::kTilde, static_cast<uint8_t>(kHex[attr_ >> 4]),
                           static_cast<uint8_t>(kHex[attr_ & 0xF])});
  }
  out.push_back(viewer::kCR);
  if (cut) ++lines_cut_;
}

bool IsEncodedDocument(std::span<const uint8_t> bytes) {
  return bytes.size() >= viewer::kTextOffset && bytes[viewer::kOffNameEnd] == 0 &&
         viewer::HoldsItsLines(bytes);
}

std::string DosFormOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  std::string base = DosPart(std::string_view(name).substr(0, dot), 8);
  if (base.empty()) return "";
  // Neither a device (write-out could never make its file) nor an option.
  if (pc::IsDosDeviceName(base)) base += '_';
  if (base[0] == '-') base[0] = '_';
  if (dot == std::string::npos || dot + 1 == name.size()) return base;
  return base + "." + DosPart(std::string_view(name).substr(dot + 1), 3);
}

ShownDocument OpenShownDocument(std::span<const uint8_t> bytes, const std::string& name,
                                const TextDefaults& defaults) {
  ShownDocument shown;
  const viewer::Attachment attachment = viewer::ReadAttachment(bytes);
  if (attachment.kind == viewer::Attachment::Kind::kDamaged) {
    throw Error(name + ": the attached document is damaged");
  }
  if (attachment.kind == viewer::Attachment::Kind::kWhole) {
    if (!viewer::HoldsItsLines(attachment.document))
      throw Error(name + ": the attached document is damaged");
    shown.kind = ShownDocument::Kind::kProgram;
    shown.bytes.assign(attachment.document.begin(), attachment.document.end());
    return shown;
  }
  if (IsEncodedDocument(bytes)) {
    shown.kind = ShownDocument::Kind::kDocument;
    shown.bytes.assign(bytes.begin(), bytes.end());
    return shown;
  }
  if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) {
    throw Error(
        name +
        " is no document, no program with a document attached, and no text (it holds NUL bytes)");
  }
  return EncodeShownText(bytes, defaults);
}

std::vector<uint8_t> ShownTextHead(const TextDefaults& defaults) {
  DocumentSettings settings = DocumentSettings::Defaults();
  settings.start_attr = kShownTextAttr;
  if (!defaults.file_name.empty()) PutField(settings.file_name, defaults.file_name, false, 0);
  if (!defaults.title.empty()) PutField(settings.title, defaults.title, true, ' ');
  return DocumentHead(settings, 0);
}

void EndShownText(std::vector<uint8_t>& doc, uint16_t line_count) {
  doc[viewer::kOffLineCount] = static_cast<uint8_t>(line_count & 0xFF);
  doc[viewer::kOffLineCount + 1] = static_cast<uint8_t>(line_count >> 8);
  EndDocument(doc);
}

ShownDocument EncodeShownText(std::span<const uint8_t> bytes, const TextDefaults& defaults) {
  ShownDocument shown;
  shown.kind = ShownDocument::Kind::kText;
  shown.bytes = ShownTextHead(defaults);
  shown.bytes.reserve(viewer::kTextOffset + bytes.size() + viewer::kPaddingLines + 1);
  ShownTextLines lines;
  uint32_t count = 0;
  size_t begin = 0;
  while (begin < bytes.size()) {
    const auto lf =
        std::find(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.end(), '\n');
    const size_t end = static_cast<size_t>(lf - bytes.begin());
    if (count == kMaxShownLines) {
      ++shown.lines_left_out;
    } else {
      lines.Append(bytes.subspan(begin, end - begin), shown.bytes);
      ++count;
    }
    begin = end + 1;
  }
  EndShownText(shown.bytes, static_cast<uint16_t>(count));
  shown.unknown = lines.Unknown();
  shown.lines_cut = lines.LinesCut();
  return shown;
}

}  // namespace mkdoc
