// A file the viewer is given to show, told apart by its bytes:
//   - a program with a document attached (it ends with an attachment
//     trailer): its document;
//   - a document as `mkdoc encode` writes it: a header whose end-of-image
//     words give the document's own length, the byte after the file name 0,
//     and every counted line held;
//   - anything else without a NUL byte: a text, encoded as `mkdoc encode`
//     encodes a source, but never refused: a character that code page 437
//     cannot hold (or invalid UTF-8, or a control character) is shown as
//     the stand-in "¿" and counted, a no-break space as a blank, a header
//     that does not read as one is text, and lines beyond 65,535 are left
//     out and counted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mkdoc {

struct ShownDocument {
  enum class Kind { kProgram, kDocument, kText };
  Kind kind = Kind::kText;
  std::vector<uint8_t> bytes;   // the document
  uint32_t stand_ins = 0;       // characters shown as kStandIn (a text)
  uint32_t lines_left_out = 0;  // lines beyond the 65,535 a document holds (a text)
};

// What a text's header does not give: the write-out name (a DOS 8.3 name)
// and the title (the file's name; may be empty).
struct TextDefaults {
  std::string file_name;
  std::string title;
};

// Throws Error, naming `name`, for a damaged attachment and for bytes that
// are none of the three (a NUL byte in what is no document).
ShownDocument OpenShownDocument(std::span<const uint8_t> bytes, const std::string& name,
                                const TextDefaults& defaults);

// True for the bytes of a document as `mkdoc encode` writes it.
bool IsEncodedDocument(std::span<const uint8_t> bytes);

// The DOS form of a host file name: up to 8 characters before the last
// ".", up to 3 after it, in upper case, every character DOS does not take
// in names as "_". Empty when nothing of the name is left.
std::string DosFormOfName(const std::string& name);

}  // namespace mkdoc
