#include "tools/mkdoc/text_document.h"

#include <algorithm>

#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/source.h"
#include "viewer/attachment.h"
#include "viewer/document.h"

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

// `text` in the header's field of `width` bytes: centred (a title) or from
// its start, code page 437 from ASCII only; other characters as kStandIn.
template <size_t N>
void PutField(std::array<uint8_t, N>& field, const std::string& text, bool centred, uint8_t fill) {
  field.fill(fill);
  const size_t n = std::min(text.size(), N);
  const size_t at = centred ? (N - n) / 2 : 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    field[at + i] = c >= 0x20 && c < 0x7F ? c : kStandIn;
  }
}

}  // namespace

bool IsEncodedDocument(std::span<const uint8_t> bytes) {
  return bytes.size() >= viewer::kTextOffset && bytes[viewer::kOffNameEnd] == 0 &&
         viewer::HoldsItsLines(bytes);
}

std::string DosFormOfName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string base = DosPart(std::string_view(name).substr(0, dot), 8);
  if (base.empty()) return "";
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
  SourceOptions options;
  options.stand_ins = true;
  Source source = ParseSource(bytes, name, options);
  const DocumentSettings plain = DocumentSettings::Defaults();
  if (source.settings.file_name == plain.file_name && !defaults.file_name.empty()) {
    PutField(source.settings.file_name, defaults.file_name, false, 0);
  }
  if (source.settings.title == plain.title && !defaults.title.empty()) {
    PutField(source.settings.title, defaults.title, true, ' ');
  }
  shown.kind = ShownDocument::Kind::kText;
  shown.bytes = EncodeDocument(source);
  shown.stand_ins = source.stand_ins;
  shown.lines_left_out = source.lines_left_out;
  return shown;
}

}  // namespace mkdoc
