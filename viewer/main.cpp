// The viewer program: shows the document attached to its own executable.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/self_image.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/session.h"
#include "viewer/attachment.h"
#include "viewer/plain_text.h"
#include "viewer/viewer.h"

namespace {

// Standard output is no terminal: the document's text as write-out with T
// makes it (markers and escapes removed, TABs kept), in the conventions of
// a pipe here: UTF-8 glyphs and LF line ends. A write or flush that fails
// or stops short is reported: 1, with a message naming standard output.
int WritePlainText(const char* program, const viewer::Document& doc) {
  std::string out;
  bool written = true;
  viewer::DecodeDocument(
      doc, viewer::kModeWriteOut,
      [&](uint8_t b) {
        if (b == viewer::kCR) {
          out += '\n';
        } else if (b == viewer::kTab) {
          out += '\t';
        } else {
          out += pc::Cp437ToUtf8(b);
        }
      },
      [&] {
        if (out.size() < 1 << 16) return true;
        written = fwrite(out.data(), 1, out.size(), stdout) == out.size();
        out.clear();
        return written;
      });
  if (written) written = fwrite(out.data(), 1, out.size(), stdout) == out.size();
  if (fflush(stdout) != 0) written = false;
  if (!written) {
    const int err = errno;
    fprintf(stderr, "%s: cannot write the text to standard output: %s\n", program,
            err != 0 ? strerror(err) : "short write");
    return 1;
  }
  return 0;
}

// Pages of the program's own image that a walk over the document has left
// behind go back to the page cache.
struct ImagePages : viewer::PageReleaser {
  void Release(std::span<const uint8_t> bytes) override { host::ReleaseMappedPages(bytes); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    fprintf(stderr, "usage: %s\n(the viewer takes no arguments: it shows the document attached to it)\n",
            argv[0]);
    return 2;
  }
  std::span<const uint8_t> image;
  try {
    image = host::MapSelfImage();
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  const viewer::Attachment attached = viewer::ReadAttachment(image);
  if (attached.kind == viewer::Attachment::Kind::kNone) {
    fprintf(stderr, "%s: no document is attached to this program (make one with: mkdoc attach)\n",
            argv[0]);
    return 1;
  }
  if (attached.kind == viewer::Attachment::Kind::kDamaged || !viewer::HoldsItsLines(attached.document)) {
    fprintf(stderr, "%s: the attached document is damaged\n", argv[0]);
    return 1;
  }
  viewer::Document doc(attached.document);
  ImagePages pages;
  doc.SetPageReleaser(&pages);
  if (!terminal::StdoutIsTerminal()) return WritePlainText(argv[0], doc);

  host::PosixDosHost host;
  try {
    return terminal::Run(host, [&](pc::Machine& machine) { viewer::Viewer(machine, doc).Run(); });
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
