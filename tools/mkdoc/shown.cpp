#include "tools/mkdoc/shown.h"

#include <cstdio>

#include "platform/pc/utf8.h"

namespace mkdoc {
namespace {

// Code points that show nothing, or act on the text around them: the C1
// controls, the no-break and zero-width spaces and joiners, the
// direction marks and overrides, the line and paragraph separators, the
// byte order mark.
bool IsPrintable(char32_t cp) {
  if (cp < 0xA0) return false;
  if (cp >= 0x2000 && cp <= 0x200F) return false;
  if (cp >= 0x2028 && cp <= 0x202F) return false;
  if (cp >= 0x205F && cp <= 0x206F) return false;
  return cp != 0xFEFF && cp != 0xAD;
}

void AppendHex(std::string& out, unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", b);
  out += buf;
}

}  // namespace

std::string Shown(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\\') {
      out += "\\\\";
      ++i;
    } else if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (b < 0x80) {
      AppendHex(out, b);
      ++i;
    } else {
      const pc::Utf8Char u = pc::DecodeUtf8(bytes.substr(i));
      if (u.status == pc::Utf8Status::kOk && IsPrintable(u.cp)) {
        out.append(bytes.substr(i, u.length));
        i += u.length;
      } else {
        AppendHex(out, b);
        ++i;
      }
    }
  }
  return out;
}

}  // namespace mkdoc
