// The viewer program: shows the document attached to its own executable,
// or the file it is given (a document, a program with one, or a text), or
// the text piped to it when it carries no document.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/self_image.h"
#include "platform/host/shown_file.h"
#include "platform/pc/cp437.h"
#include "platform/terminal/session.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/text_document.h"
#include "viewer/attachment.h"
#include "viewer/plain_text.h"
#include "viewer/plain_text_utf8.h"
#include "viewer/viewer.h"

namespace {

// Standard output is no terminal, or one that cannot show a screen (no
// cursor addressing): the document's text as write-out with T makes it
// (markers and escapes removed, TABs kept), in the conventions of a pipe
// here: UTF-8 glyphs and LF line ends. A write or flush that fails
// or stops short is reported: 1, with a message naming standard output.
int WritePlainText(const char* program, const viewer::Document& doc) {
  bool written = viewer::DecodeDocumentUtf8(doc, viewer::kModeWriteOut, [](std::string_view piece) {
    return fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  if (fflush(stdout) != 0) written = false;
  if (!written) {
    const int err = errno;
    fprintf(stderr, "%s: cannot write the text to standard output: %s\n", program,
            err != 0 ? strerror(err) : "short write");
    return 1;
  }
  return 0;
}

// The name the program was started by, for messages and the usage.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "viewer";
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void PrintUsage(FILE* to, const std::string& name) {
  fprintf(to, "usage: %s [FILE]\n       %s --help | --version\n", name.c_str(), name.c_str());
}

// --help: what the program is, its arguments and its keys.
void PrintHelp(const std::string& name) {
  PrintUsage(stdout, name);
  fputs(
      "\n"
      "Shows a document full-screen in the terminal, between a title row and a\n"
      "status row. Without FILE: the document attached to this program (mkdoc\n"
      "attaches one), or, when there is none and standard input is a pipe, the\n"
      "piped text. FILE is a document written by mkdoc encode, a program with a\n"
      "document attached, or a UTF-8 text file (\"-\": standard input); a text's\n"
      "characters that code page 437 lacks show as \"\u00BF\". When standard output is\n"
      "no terminal, the document's text goes there in UTF-8 with LF line ends,\n"
      "markup removed, and the program ends.\n"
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
      "Environment (both opt-in):\n"
      "  ZIRKOMAT_HIGHLIGHT=reverse|bright  search matches in reverse video, or on a\n"
      "                                     bright background, instead of blinking\n"
      "  ZIRKOMAT_MOUSE=wheel               the mouse wheel scrolls three lines a notch\n"
      "\n"
      "Exit status: 0 ended with Esc or text written; 1 no document, a damaged one,\n"
      "or a failed write; 2 a usage error.\n",
      stdout);
}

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

// What the command line asks for.
struct Arguments {
  bool help = false, version = false;
  bool file_given = false;
  std::string file;  // "-": standard input
};

// Gives false, after the message and the usage, for a usage mistake.
bool Parse(int argc, char** argv, const std::string& name, Arguments& a) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "--help" || arg == "-h")) {
      a.help = true;
    } else if (!options_end && arg == "--version") {
      a.version = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      fprintf(stderr, "%s: unknown option \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (a.file_given) {
      fprintf(stderr, "%s: one FILE at most, not also \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (arg.empty()) {
      fprintf(stderr, "%s: an empty FILE name\n", name.c_str());
      PrintUsage(stderr, name);
      return false;
    } else {
      a.file_given = true;
      a.file = arg;
    }
  }
  return true;
}

// What the shown text left aside, told after the viewer has ended.
// On a terminal the line stands on the status row, where the viewer leaves
// the cursor: blanks after it cover the rest of the row.
void ReportStandIns(const std::string& name, const std::string& file,
                    const mkdoc::ShownDocument& shown) {
  auto report = [&](const std::string& line) {
    const size_t glyphs =
        line.size() - static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
          return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
        }));
    const size_t pad = host::StderrIsTerminal() && glyphs < 79 ? 79 - glyphs : 0;
    fprintf(stderr, "%s%s\n", line.c_str(), std::string(pad, ' ').c_str());
  };
  if (shown.stand_ins > 0) {
    report(name + ": " + file + ": " + std::to_string(shown.stand_ins) +
           (shown.stand_ins == 1 ? " character that code page 437 cannot show was"
                                 : " characters that code page 437 cannot show were") +
           " shown as \"\u00BF\"");
  }
  if (shown.lines_left_out > 0) {
    report(name + ": " + file + ": the viewer shows 65535 lines; the last " +
           std::to_string(shown.lines_left_out) + " were left out");
  }
}

// The trailer at the end of the program's own file.
viewer::Trailer ReadOwnTrailer(const host::ReadOnlyFile& image) {
  std::array<uint8_t, viewer::kTrailerSize> tail{};
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(image.Size(), tail.size()));
  image.ReadAt(image.Size() - tail_size, std::span<uint8_t>(tail.data(), tail_size));
  return viewer::ReadTrailer(std::span<const uint8_t>(tail.data(), tail_size), image.Size());
}

// The same, as nothing attached where the file cannot be read.
viewer::Trailer OwnTrailer() {
  try {
    return ReadOwnTrailer(host::SelfImage());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  Arguments args;
  if (!Parse(argc, argv, name, args)) return 2;
  if (args.help) {
    PrintHelp(name);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  if (args.version) {
    printf("%s (Zirkomat toolbox) %s\n", name.c_str(), TOOLBOX_VERSION);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  host::PosixDosHost host;
  // A file given, or a pipe into a viewer without a document.
  const bool from_stdin = args.file_given ? args.file == "-" : false;
  if (args.file_given || host::StdinIsPipeOrFile()) {
    if (args.file_given || OwnTrailer().kind == viewer::Trailer::Kind::kNone) {
      const std::string shown_name = args.file_given && !from_stdin ? args.file : "standard input";
      mkdoc::ShownDocument shown;
      try {
        const host::ShownFile file = host::ReadShownFile(args.file_given ? args.file : "-");
        mkdoc::TextDefaults defaults;
        defaults.file_name = "TEXT.TXT";
        if (file.id) {
          defaults.file_name = WriteOutNameFor(args.file, *file.id);
          defaults.title = BaseName(args.file);
          host.ProtectFile(*file.id);
        }
        shown = mkdoc::OpenShownDocument(file.bytes, shown_name, defaults);
      } catch (const std::exception& e) {
        fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
        return 1;
      }
      viewer::Document doc(shown.bytes);
      int code = 0;
      if (!terminal::StdoutIsTerminal() || !terminal::CanAddressCursor()) {
        code = WritePlainText(argv[0], doc);
      } else {
        try {
          code = terminal::Run(host,
                               [&](pc::Machine& machine) { viewer::Viewer(machine, doc).Run(); });
        } catch (const std::exception& e) {
          fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
          return 1;
        }
      }
      ReportStandIns(name, shown_name, shown);
      return code;
    }
  }
  // The document is read from the program's own file through a window;
  // the trailer at the file's end says where it lies and what its check
  // value is. Before the first screen only what needs no read of the whole
  // document is checked: the trailer, and the header there whole. The
  // check value and the counted lines are checked by the pass over the
  // whole document that follows the first screen (in pipe mode, before the
  // text goes out).
  auto damaged = [&] {
    fprintf(stderr, "%s: the attached document is damaged\n", argv[0]);
    return 1;
  };
  std::unique_ptr<host::FileWindow> window, rest;
  std::unique_ptr<viewer::CheckedDocument> checked;
  std::optional<viewer::Document> doc;
  try {
    const host::ReadOnlyFile& image = host::SelfImage();
    const viewer::Trailer trailer = ReadOwnTrailer(image);
    if (trailer.kind == viewer::Trailer::Kind::kNone) {
      fprintf(stderr, "%s: no document is attached to this program (make one with: mkdoc attach)\n",
              argv[0]);
      return 1;
    }
    if (trailer.kind != viewer::Trailer::Kind::kPlaced || trailer.length < viewer::kTextOffset)
      return damaged();
    window = std::make_unique<host::FileWindow>(image, trailer.offset, trailer.length);
    rest = std::make_unique<host::FileWindow>(image, trailer.offset, trailer.length);
    checked = std::make_unique<viewer::CheckedDocument>(*window, *rest, trailer.crc);
    doc.emplace(*checked);
    if (!terminal::StdoutIsTerminal() || !terminal::CanAddressCursor()) {
      if (!checked->Whole(viewer::HoldsItsLines(*doc))) return damaged();
      return WritePlainText(argv[0], *doc);
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }

  try {
    const int code = terminal::Run(
        host, [&](pc::Machine& machine) { viewer::Viewer(machine, *doc, checked.get()).Run(); });
    return checked->Damaged() ? damaged() : code;
  } catch (const std::exception& e) {
    fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
