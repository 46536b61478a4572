// A file the viewer is given to show, told apart by its bytes:
//   - a program with a document attached (it ends with an attachment
//     trailer): its document;
//   - a document as `mkdoc encode` writes it: a header whose end-of-image
//     words give the document's own length, the byte after the file name 0,
//     and every counted line held;
//   - anything else without a NUL byte: a text, shown as it is (see
//     ShownTextLines): never read as a source, so no header is taken from
//     it and no markup obeyed, and never refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkdoc {

// The attribute of shown text where the text sets none: the one a
// document starts in by default.
inline constexpr uint8_t kShownTextAttr = 0x70;

// Shown text, one line at a time, to the lines of a document: what the
// viewer shows and what write-out with T writes are the text's own
// characters.
// - UTF-8, combining marks composed, each character as its code page 437
//   byte, else its usual stand-in, else "¿" (counted), as
//   platform/pc/transliteration.h says; a byte that is no UTF-8 and a
//   control character (but TAB) are "¿" as well.
// - SGR sequences (ESC [ ... m) set the attribute: the 8 and 16 colours
//   (30-37, 90-97, 40-47, 100-107; a bright background as its colour without
//   bit 7, which would blink), 256 and direct colours (38;5;n, 38;2;r;g;b
//   and their forms with ":") as the nearest PC colour, bold (1) as the
//   bright foreground, underline (4) as a blue foreground (bright on a dark
//   background), reverse (7); 0, 39 and 49 back to the attribute given.
//   Every other escape sequence (CSI, OSC and the string controls up to
//   their terminator or the line end, two-byte ESC sequences, their C1
//   forms) is dropped.
// - Overstrike as a terminal prints it: a character, BS and the same
//   character is bold, "_", BS and a character underlined (either way
//   round), any other pair the later character.
// - "~" and whatever else the format reads as markup is stored so that it
//   shows as a character; write-out gives the text's bytes back.
// - Each line begins and ends in the attribute given, whatever the line
//   before it set, so a line shows the same wherever the window starts;
//   SGR state is carried from line to line as a terminal carries it.
// - A line longer than a document line holds (65,534 bytes of codes) is cut
//   there and counted.
class ShownTextLines {
 public:
  explicit ShownTextLines(uint8_t attr = kShownTextAttr);

  // Appends the codes of one line of text (its bytes without the LF; a CR
  // before the LF belongs to the line end) to out, its CR included.
  void Append(std::span<const uint8_t> line, std::vector<uint8_t>& out);

  uint32_t Unknown() const { return unknown_; }     // characters shown as "¿"
  uint32_t StandIns() const { return stand_ins_; }  // characters shown by a stand-in
  uint32_t LinesCut() const { return lines_cut_; }  // lines cut to what a line holds

  // The SGR state a line leaves to the next.
  struct Style {
    int8_t fg = -1;  // a PC colour 0..15, or -1 for the attribute's own
    int8_t bg = -1;  // a PC colour 0..7, or -1
    bool bold = false;
    bool underline = false;
    bool reverse = false;
    friend bool operator==(const Style&, const Style&) = default;
  };

 private:
  uint8_t attr_;
  Style style_;
  uint32_t unknown_ = 0;
  uint32_t stand_ins_ = 0;
  uint32_t lines_cut_ = 0;
};

struct ShownDocument {
  enum class Kind { kProgram, kDocument, kText };
  Kind kind = Kind::kText;
  std::vector<uint8_t> bytes;   // the document
  uint32_t unknown = 0;         // characters shown as "¿" (a text)
  uint32_t lines_cut = 0;       // lines cut to what a line holds (a text)
  uint32_t lines_left_out = 0;  // lines beyond the 65,535 a document holds (a text)
};

// What a text does not give: the write-out name (a DOS 8.3 name) and the
// title (the file's name; may be empty).
struct TextDefaults {
  std::string file_name;
  std::string title;
};

// The head of a shown text's document (its header, a line count of 0) and
// its end: the line count set, the padding lines and the end-of-image words
// after the lines that ShownTextLines appended.
std::vector<uint8_t> ShownTextHead(const TextDefaults& defaults);
void EndShownText(std::vector<uint8_t>& doc, uint16_t line_count);

// A whole text as a document: its lines split at LF (a last line without
// one counts), at most 65,535 of them, the rest counted as left out.
ShownDocument EncodeShownText(std::span<const uint8_t> bytes, const TextDefaults& defaults);

// Throws Error, naming `name`, for a damaged attachment and for bytes that
// are none of the three (a NUL byte in what is no document).
ShownDocument OpenShownDocument(std::span<const uint8_t> bytes, const std::string& name,
                                const TextDefaults& defaults);

// True for the bytes of a document as `mkdoc encode` writes it.
bool IsEncodedDocument(std::span<const uint8_t> bytes);

// The DOS form of a host file name: up to 8 characters before the last
// ".", up to 3 after it, in upper case, every character DOS does not take
// in names as "_"; a name DOS reserves for a device (CON, AUX.C) gets a
// "_" after its base (CON_, AUX_.C), and a leading "-" becomes "_". Empty
// when nothing of the name is left.
std::string DosFormOfName(const std::string& name);

}  // namespace mkdoc
