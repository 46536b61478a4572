// The document-source reader and the encoder of mkdoc on arbitrary bytes:
// a source is refused with an error or encoded into a document that keeps
// the rules, ends inside its bytes, and gives back the source's text.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/figures.h"
#include "tools/mkdoc/source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> text(data, data + size);
  mkdoc::Source source;
  std::vector<uint8_t> bytes;
  try {
    source = mkdoc::ParseSource(text, "fuzz.txt");
    bytes = mkdoc::EncodeDocument(source);
  } catch (const mkdoc::Error&) {
    return 0;  // refused with a message: fine
  }
  viewer::Document doc(bytes);
  if (!mkdoc::AttachProblems(doc).empty()) abort();
  // Raw write-out gives back every source line, CR LF ended.
  std::vector<uint8_t> expected;
  for (const auto& line : source.lines) {
    expected.insert(expected.end(), line.bytes.begin(), line.bytes.end());
    expected.push_back(0x0D);
    expected.push_back(0x0A);
  }
  if (mkdoc::PlainText(doc, 0x00) != expected) abort();
  return 0;
}
