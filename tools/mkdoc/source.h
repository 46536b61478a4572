// Document sources: UTF-8 text with an optional header block.
//
//   title: Handbuch            <- optional header: "key: value" lines
//   file: HANDBUCH.TXT
//   ---                        <- ends the header
//   ~#IEinleitung              <- every further line is one document line,
//   ...                           markup written as it is stored
//
// The header is there when the first line begins with a known key and ":"
// (keys are lower case). Up to the line "---" every line is then
// "key: value" or blank. A value runs from the first non-blank after ":" to
// the last non-blank of the line; one in double quotes is taken verbatim
// between them, which keeps leading and trailing blanks (status: " Esc=...").
// A text whose first line itself begins with "title:" or another key needs a
// header in front of it.
//
//   title      at most 80 characters, centred in 80 columns: (80 - length) / 2
//              blanks before it, the rest after it. Default: 80 blanks.
//   status     the status template, at most 79 characters, blanks after it.
//              Default: the shipped template (" Esc=Ende,I)nhalt,...Zle:   1").
//   file       write-out's file name, a DOS 8.3 name of at most 12 characters,
//              NUL bytes after it. Default: HANDBUCH.TXT.
//   attr       start value of the current attribute. Default: 70.
//   bar        title and status row attribute. Default: 1F.
//   contents   contents list rows. Default: 30.
//   selection  the contents list's selected row. Default: 70.
// Attributes are two hex digits, optionally after "0x".
//
// Lines end with LF or CR LF; a final line end makes no extra line. A UTF-8
// byte order mark at the start is skipped. Characters are converted to code
// page 437; a TAB stays a TAB. A typographic character the code page lacks
// (of Unicode's general punctuation: "„", "“", "–", "…", special blanks) is
// replaced by its usual stand-in (pc::Cp437StandIn) in lines, the title and
// the status template, with one warning a line naming them, where
// SourceOptions::typographic is set. Refused, with FILE:LINE:COLUMN: invalid
// UTF-8, control characters (a CR inside a line among them), characters code
// page 437 cannot hold, the two glyphs whose bytes are CR and TAB ("♪" and
// "○", which the viewer would take as a line end and a tab), and more than
// 65535 lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/dos_names.h"
#include "tools/mkdoc/error.h"
#include "viewer/document.h"

namespace mkdoc {

// The header fields of a document, in code page 437, as the header stores them.
struct DocumentSettings {
  std::array<uint8_t, viewer::kTitleLength> title{};
  std::array<uint8_t, viewer::kStatusLength> status{};
  std::array<uint8_t, viewer::kFileNameLength> file_name{};
  uint8_t start_attr = 0x70;
  uint8_t bar_attr = 0x1F;
  uint8_t contents_attr = 0x30;
  uint8_t selection_attr = 0x70;

  static DocumentSettings Defaults();
};

// The default status template, code page 437 ("ü" is 0x81).
inline constexpr char kDefaultStatus[] =
    " Esc=Ende,I)nhalt,M)en\x81,S)uche,W)eiter,D)rucke,T=12345678901 schreiben,Zle:   1";
static_assert(sizeof(kDefaultStatus) - 1 == viewer::kStatusLength);
inline constexpr char kDefaultFileName[] = "HANDBUCH.TXT";

// The message for a write-out file name that is no DOS 8.3 name; char_name
// names the character at fault, where the fault is one.
std::string FileNameProblem(pc::DosNameCheck check, const std::string& char_name);

// The message for a DOS 8.3 name that write-out still cannot use: a DOS
// device's name (in any letter case, with any extension), or one that
// begins with "-"; empty for any other.
std::string WriteOutNameProblem(std::string_view name);

// The bytes that a PC's BIOS string output, which writes the title and the
// status template, acts on instead of showing them: BEL, BS, TAB, LF, CR.
bool IsBiosControlByte(uint8_t b);

// Why such a byte in `field` ("title", "status template") shows nothing on
// a PC: what the BIOS does with it.
std::string BiosControlProblem(uint8_t b, std::string_view field);

// A warning about a line of the source that reads.
struct SourceWarning {
  uint32_t line = 0;
  std::string text;
};

struct SourceLine {
  uint32_t number = 0;         // line number in the source file, from 1
  std::vector<uint8_t> bytes;  // code page 437, no line end; byte i is column i + 1
};

struct Source {
  std::string file;  // the name errors give
  bool has_header = false;
  DocumentSettings settings;
  std::vector<SourceLine> lines;
  uint32_t stand_ins = 0;               // characters read as kStandIn (SourceOptions::stand_ins)
  uint32_t lines_left_out = 0;          // lines beyond 65535 (SourceOptions::stand_ins)
  std::vector<SourceWarning> warnings;  // in the order of the file
};

// The code page 437 byte shown for a character the code page lacks: "¿".
inline constexpr uint8_t kStandIn = 0xA8;

// The code page 437 stand-in of a code point, or nothing.
using TypographicStandIn = std::optional<std::string_view> (*)(char32_t);

struct SourceOptions {
  // A text to be shown, not a source to be checked: nothing in a line is
  // refused. Invalid UTF-8, control characters, characters without a code
  // page 437 byte and the glyphs of CR and TAB become kStandIn (counted), a
  // no-break space a blank, a line is cut to 65,000 characters, lines beyond
  // 65535 are left out (counted), and a header that does not read as one
  // is text.
  bool stand_ins = false;
  // The title and the status template may hold the glyphs of the bytes a
  // PC's BIOS output acts on (IsBiosControlByte): taken, with a warning.
  bool force = false;
  // Where set (to pc::Cp437StandIn, the shared table), a typographic
  // character that code page 437 lacks ("„", "–", "…") is replaced by its
  // stand-in with a warning; else it is refused like any other. A pointer,
  // so that a reader of sources that takes none links no table.
  TypographicStandIn typographic = nullptr;
};

// Reads a source. Throws SourceErrors naming file:line:column of every
// fault.
Source ParseSource(std::span<const uint8_t> text, const std::string& file,
                   const SourceOptions& options = {});

// The same, adding every fault to `faults` instead of throwing. With
// faults, the source is what could be read: a character at fault is
// kStandIn, a header line at fault sets nothing.
Source ParseSource(std::span<const uint8_t> text, const std::string& file,
                   const SourceOptions& options, std::vector<SourceError>& faults);

// "U+00E9": the notation messages use for a code point.
std::string CodePointName(char32_t cp);

}  // namespace mkdoc
