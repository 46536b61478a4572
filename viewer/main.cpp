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

// The name the program was started by, for messages and the usage.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "viewer";
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void PrintUsage(FILE* to, const std::string& name) {
  fprintf(to, "usage: %s\n       %s --help | --version\n", name.c_str(), name.c_str());
}

// --help: what the program is, its arguments and its keys.
void PrintHelp(const std::string& name) {
  PrintUsage(stdout, name);
  fputs(
      "\n"
      "Shows the document attached to this program full-screen in the terminal,\n"
      "between a title row and a status row (mkdoc attaches one). When standard\n"
      "output is no terminal, the document's text goes there in UTF-8 with LF line\n"
      "ends, markup removed, and the program ends.\n"
      "\n"
      "Keys:\n"
      "  Up, Down      one line up or down\n"
      "  PgUp, PgDn    one page: the number of text rows less one\n"
      "  Home, End     the first line and column 0; the last screenful\n"
      "  Left, Right   the window 8 columns sideways, from column 0 to 176\n"
      "  S             search: type the text at the prompt and press Enter\n"
      "  W, Space      continue the search\n"
      "  I             the contents list: Enter jumps, Esc goes back\n"
      "  F1 to F10     chapter 1 to 9, F10 chapter 0\n"
      "  D             print the document (lp, else lpr)\n"
      "  T, Alt-T      write the text to the file named in the status row (code\n"
      "                page 437, CR LF); Alt-T keeps the markup\n"
      "  M             start the menu program ZIRKOMAT and come back\n"
      "  Esc           end; the last screen stays\n"
      "Letter keys act the same with Shift, Ctrl or Alt. A failure rings the bell.\n"
      "\n"
      "Exit status: 0 ended with Esc or text written; 1 no document, a damaged one,\n"
      "or a failed write; 2 a usage error.\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    PrintHelp(name);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("%s (Zirkomat toolbox) %s\n", name.c_str(), TOOLBOX_VERSION);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  if (argc > 1) {
    fprintf(stderr, "%s: unknown argument \"%s\"\n", name.c_str(), argv[1]);
    PrintUsage(stderr, name);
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
