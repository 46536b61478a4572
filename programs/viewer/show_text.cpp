// The viewer program showing a text: a file given (a document, a program
// with one, or a UTF-8 text) or the text piped to it, encoded for the
// viewer as mkdoc encodes a source.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/shown_file.h"
#include "platform/terminal/session.h"
#include "programs/viewer/left_aside.h"
#include "programs/viewer/posix_viewer.h"
#include "programs/viewer/streamed_text.h"
#include "tools/mkdoc/text_document.h"
#include "tools/mkdoc/text_stream.h"
#include "viewer/document.h"
#include "viewer/viewer.h"

namespace viewer_program {
namespace {

// The last component of a path.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The write-out name of a shown text file: the DOS form of its own name,
// unless that opens the very file shown; then the same base name with the
// extension 437 (the code page T writes in). The host refuses to create
// the shown file under any name all the same.
std::string WriteOutNameFor(const std::string& path, const host::FileId& shown) {
  std::string name = mkdoc::DosFormOfName(BaseName(path));
  if (name.empty()) name = "TEXT.TXT";
  if (host::IdOfDosName(name) != shown) return name;
  return name.substr(0, name.find('.')) + ".437";
}

// What the shown text left aside, told after the viewer has ended: one
// line "NAME: FILE: WHAT". On a terminal the line stands on the status row,
// where the viewer leaves the cursor: blanks after it cover the rest of
// the row.
void Report(const std::string& name, const std::string& file, const char* what, ...)
    __attribute__((format(printf, 3, 4)));
void Report(const std::string& name, const std::string& file, const char* what, ...) {
  char line[512];
  int n = snprintf(line, sizeof line, "%s: %s: ", name.c_str(), file.c_str());
  if (n < 0) return;
  size_t used = std::min(static_cast<size_t>(n), sizeof line - 1);
  va_list args;
  va_start(args, what);
  vsnprintf(line + used, sizeof line - used, what, args);
  va_end(args);
  size_t glyphs = 0;
  for (const char* c = line; *c != '\0'; ++c) glyphs += (static_cast<uint8_t>(*c) & 0xC0) != 0x80;
  const int pad = host::StderrIsTerminal() && glyphs < 79 ? static_cast<int>(79 - glyphs) : 0;
  fprintf(stderr, "%s%*s\n", line, pad, "");
}

void ReportLeftAside(const std::string& name, const std::string& file, const LeftAside& left) {
  for (const std::string& note : LeftAsideNotes(left)) Report(name, file, "%s", note.c_str());
}

// Runs the viewer on a terminal; 1 after the message when that fails.
int RunViewer(host::PosixDosHost& host, const std::string& name, viewer::Document& doc,
              viewer::KeySet keys, viewer::TextFeed* feed, terminal::WatchedInput* watched) {
  try {
    return terminal::Run(
        host,
        [&](pc::Machine& machine) { viewer::Viewer(machine, doc, nullptr, keys, feed).Run(); },
        watched);
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
}

bool OnScreen() { return terminal::StdoutIsTerminal() && terminal::CanAddressCursor(); }

// The rows of the terminal on standard output; 0 where it does not say.
int TerminalRows() {
  struct winsize size {};
  return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

}  // namespace

int ShowText(host::PosixDosHost& host, const std::string& name, const std::string& file) {
  const bool from_stdin = file.empty() || file == "-";
  const std::string shown_name = from_stdin ? "standard input" : file;
  ShownInput input;
  mkdoc::TextDefaults defaults;
  defaults.file_name = "TEXT.TXT";
  try {
    OpenShownInput(file.empty() ? "-" : file, input);
    if (input.id) {
      defaults.file_name = WriteOutNameFor(file, *input.id);
      defaults.title = BaseName(file);
      host.ProtectFile(*input.id);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }

  // A document or a program holds NUL bytes from its start on, a text
  // none: those are read whole and told apart by their bytes; a text is
  // shown while it is read.
  if (std::memchr(input.first.data(), 0, input.first.size()) != nullptr) {
    mkdoc::ShownDocument shown;
    try {
      shown = mkdoc::OpenShownDocument(ReadRest(input, shown_name), shown_name, defaults);
    } catch (const std::exception& e) {
      fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      return 1;
    }
    viewer::Document doc(shown.bytes);
    if (!OnScreen()) return WritePlainText(name, doc);
    // A text is shown in the pager; a document keeps its own keys.
    const viewer::KeySet keys = shown.kind == mkdoc::ShownDocument::Kind::kText
                                    ? viewer::KeySet::kPager
                                    : viewer::KeySet::kDocument;
    const int code = RunViewer(host, name, doc, keys, nullptr, nullptr);
    ReportLeftAside(name, shown_name, {shown.unknown, shown.lines_cut, shown.lines_left_out, ""});
    return code;
  }

  int code = 0;
  LeftAside left;
  try {
    // On a terminal the first screen's lines go in first and show before
    // the rest is encoded.
    mkdoc::TextStream stream(defaults);
    const bool on_screen = OnScreen();
    const size_t taken =
        on_screen ? FirstScreenBytes(input.first, TerminalRows()) : input.first.size();
    stream.Add(std::span<const uint8_t>(input.first).first(taken));
    viewer::Document doc(stream.Bytes());
    StreamedText text(input, stream, doc, taken);
    if (on_screen) {
      code = RunViewer(host, name, doc, viewer::KeySet::kPager, &text, &text.Watch());
    } else {
      text.ReadAll();
      code = WritePlainText(name, doc);
    }
    if (text.Stopped()) {
      left.rest_unread = stream.Lines() == mkdoc::TextStream::kMaxLines
                             ? "the viewer shows 65535 lines"
                             : "the viewer holds 256 MB of text";
    }
    left.unknown = stream.Unknown();
    left.lines_cut = stream.LinesCut();
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  ReportLeftAside(name, shown_name, left);
  return code;
}

}  // namespace viewer_program
