// The viewer program showing a text: a file given (a document, a program
// with one, or a UTF-8 text) or the text piped to it, shown as it is: a
// text is never read as a document source.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/shown_file.h"
#include "platform/terminal/session.h"
#include "programs/viewer/posix_viewer.h"
#include "tools/mkdoc/text_document.h"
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

// What the shown text left aside, told after the viewer has ended.
// On a terminal the line stands on the status row, where the viewer leaves
// the cursor: blanks after it cover the rest of the row.
void ReportStandIns(const std::string& name, const std::string& file,
                    const mkdoc::ShownDocument& shown, bool rest_unread) {
  auto report = [&](const std::string& line) {
    const size_t glyphs =
        line.size() - static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
          return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
        }));
    const size_t pad = host::StderrIsTerminal() && glyphs < 79 ? 79 - glyphs : 0;
    fprintf(stderr, "%s%s\n", line.c_str(), std::string(pad, ' ').c_str());
  };
  if (shown.unknown > 0) {
    report(name + ": " + file + ": " + std::to_string(shown.unknown) +
           (shown.unknown == 1 ? " character that code page 437 cannot show was"
                               : " characters that code page 437 cannot show were") +
           " shown as \"\u00BF\"");
  }
  if (shown.lines_cut > 0) {
    report(name + ": " + file + ": " + std::to_string(shown.lines_cut) +
           (shown.lines_cut == 1 ? " line was" : " lines were") +
           " longer than the viewer holds and cut short");
  }
  if (shown.lines_left_out > 0) {
    report(name + ": " + file + ": the viewer shows 65535 lines; the last " +
           std::to_string(shown.lines_left_out) + " were left out");
  }
  if (rest_unread)
    report(name + ": " + file + ": the viewer shows 65535 lines; the rest was not read");
}

}  // namespace

int ShowText(host::PosixDosHost& host, const std::string& name, const std::string& file) {
  const bool from_stdin = file.empty() || file == "-";
  const std::string shown_name = from_stdin ? "standard input" : file;
  mkdoc::ShownDocument shown;
  bool rest_unread = false;
  try {
    const host::ShownFile input = host::ReadShownFile(file.empty() ? "-" : file);
    rest_unread = input.rest_unread;
    mkdoc::TextDefaults defaults;
    defaults.file_name = "TEXT.TXT";
    if (input.id) {
      defaults.file_name = WriteOutNameFor(file, *input.id);
      defaults.title = BaseName(file);
      host.ProtectFile(*input.id);
    }
    shown = mkdoc::OpenShownDocument(input.bytes, shown_name, defaults);
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  viewer::Document doc(shown.bytes);
  int code = 0;
  if (!terminal::StdoutIsTerminal() || !terminal::CanAddressCursor()) {
    code = WritePlainText(name, doc);
  } else {
    try {
      // A text is shown in the pager; a document keeps its own keys.
      const viewer::KeySet keys = shown.kind == mkdoc::ShownDocument::Kind::kText
                                      ? viewer::KeySet::kPager
                                      : viewer::KeySet::kDocument;
      code = terminal::Run(
          host, [&](pc::Machine& machine) { viewer::Viewer(machine, doc, nullptr, keys).Run(); });
    } catch (const std::exception& e) {
      fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      return 1;
    }
  }
  ReportStandIns(name, shown_name, shown, rest_unread);
  return code;
}

}  // namespace viewer_program
