// The viewer as a Windows console program: shows the document attached to
// its own file, or the file it is given (a document, a program with one,
// or a UTF-8 text), or the text piped to it when it carries no document.
// With standard output redirected it writes the document's text as
// Windows tools write text: UTF-8, CR LF line ends.
#include <fcntl.h>
#include <io.h>

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "platform/windows/console.h"
#include "platform/windows/dos_host.h"
#include "platform/windows/files.h"
#include "tools/mkdoc/text_document.h"
#include "tools/version.h"
#include "viewer/attachment.h"
#include "viewer/plain_text.h"
#include "viewer/plain_text_utf8.h"
#include "viewer/viewer.h"

namespace {

// The document's text as write-out with T makes it, in UTF-8 with CR LF
// line ends. A write that fails is reported: 1.
int WritePlainText(const std::string& name, const viewer::Document& doc) {
  _setmode(_fileno(stdout), _O_BINARY);
  bool written = viewer::DecodeDocumentUtf8(doc, viewer::kModeWriteOut, [](std::string_view piece) {
    for (size_t at = 0; at < piece.size();) {
      const size_t lf = std::min(piece.find('\n', at), piece.size());
      if (std::fwrite(piece.data() + at, 1, lf - at, stdout) != lf - at) return false;
      if (lf < piece.size() && std::fwrite("\r\n", 1, 2, stdout) != 2) return false;
      at = lf + 1;
    }
    return true;
  });
  if (std::fflush(stdout) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the text to standard output\n", name.c_str());
    return 1;
  }
  return 0;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name the program was started by, without its folder and ".EXE".
std::string ProgramName(const char* argv0) {
  std::string name = BaseName(argv0 != nullptr && *argv0 != '\0' ? argv0 : "viewer");
  if (name.size() > 4) {
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

void PrintUsage(FILE* to, const std::string& name) {
  std::fprintf(to, "usage: %s [FILE]\n       %s --help | --version\n", name.c_str(), name.c_str());
}

void PrintHelp(const std::string& name) {
  PrintUsage(stdout, name);
  std::fputs(
      "\n"
      "Shows a document full-screen in the console window, between a title row\n"
      "and a status row. Without FILE: the document attached to this program, or,\n"
      "when there is none and standard input is a pipe, the piped text. FILE is a\n"
      "document written by mkdoc encode, a program with a document attached, or a\n"
      "UTF-8 text file (\"-\": standard input). When standard output is redirected,\n"
      "the document's text goes there in UTF-8 with CR LF line ends, markup\n"
      "removed, and the program ends.\n"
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
      "  D             print the document on the default printer\n"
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

struct Arguments {
  bool help = false, version = false;
  bool file_given = false;
  std::string file;
};

bool Parse(int argc, char** argv, const std::string& name, Arguments& a) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "--help" || arg == "-h" || arg == "/?")) {
      a.help = true;
    } else if (!options_end && arg == "--version") {
      a.version = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown option \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (a.file_given) {
      std::fprintf(stderr, "%s: one FILE at most, not also \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (arg.empty()) {
      std::fprintf(stderr, "%s: an empty FILE name\n", name.c_str());
      PrintUsage(stderr, name);
      return false;
    } else {
      a.file_given = true;
      a.file = arg;
    }
  }
  return true;
}

viewer::Trailer ReadOwnTrailer(const win::ReadOnlyFile& image) {
  std::array<uint8_t, viewer::kTrailerSize> tail{};
  const size_t tail_size = static_cast<size_t>(std::min<uint64_t>(image.Size(), tail.size()));
  image.ReadAt(image.Size() - tail_size, std::span<uint8_t>(tail.data(), tail_size));
  return viewer::ReadTrailer(std::span<const uint8_t>(tail.data(), tail_size), image.Size());
}

bool HasAttachedDocument() {
  try {
    return ReadOwnTrailer(win::SelfImage()).kind != viewer::Trailer::Kind::kNone;
  } catch (const std::exception&) {
    return false;
  }
}

int Show(win::WinDosHost& host, const std::string& name, viewer::Document& doc,
         viewer::CheckedDocument* checked) {
  try {
    return win::Run(host,
                    [&](pc::Machine& machine) { viewer::Viewer(machine, doc, checked).Run(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
}

int ShowText(win::WinDosHost& host, const std::string& name, const Arguments& args) {
  const bool from_stdin = !args.file_given || args.file == "-";
  const std::string shown_name = from_stdin ? "standard input" : args.file;
  mkdoc::ShownDocument shown;
  try {
    const win::WholeFile file = win::ReadWholeFile(from_stdin ? "-" : args.file);
    mkdoc::TextDefaults defaults;
    defaults.file_name = "TEXT.TXT";
    if (file.id) {
      defaults.file_name = mkdoc::DosFormOfName(BaseName(args.file));
      if (defaults.file_name.empty()) defaults.file_name = "TEXT.TXT";
      if (win::IdOfPath(win::Wide(defaults.file_name)) == file.id) {
        defaults.file_name = defaults.file_name.substr(0, defaults.file_name.find('.')) + ".437";
      }
      defaults.title = BaseName(args.file);
      host.ProtectFile(*file.id);
    }
    shown = mkdoc::OpenShownDocument(file.bytes, shown_name, defaults);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  viewer::Document doc(shown.bytes);
  const int code =
      win::StdoutIsConsole() ? Show(host, name, doc, nullptr) : WritePlainText(name, doc);
  if (shown.unknown > 0) {
    std::fprintf(
        stderr, "%s: %s: %u character(s) that code page 437 cannot show were shown as \"\u00BF\"\n",
        name.c_str(), shown_name.c_str(), static_cast<unsigned>(shown.unknown));
  }
  if (shown.lines_cut > 0) {
    std::fprintf(stderr, "%s: %s: %u line(s) longer than the viewer holds were cut short\n",
                 name.c_str(), shown_name.c_str(), static_cast<unsigned>(shown.lines_cut));
  }
  if (shown.lines_left_out > 0) {
    std::fprintf(stderr, "%s: %s: the viewer shows 65535 lines; the last %u were left out\n",
                 name.c_str(), shown_name.c_str(), static_cast<unsigned>(shown.lines_left_out));
  }
  return code;
}

int ShowAttached(win::WinDosHost& host, const std::string& name) {
  auto damaged = [&] {
    std::fprintf(stderr, "%s: the attached document is damaged\n", name.c_str());
    return 1;
  };
  std::unique_ptr<win::FileWindow> window, rest;
  std::unique_ptr<viewer::CheckedDocument> checked;
  std::optional<viewer::Document> doc;
  try {
    const win::ReadOnlyFile& image = win::SelfImage();
    const viewer::Trailer trailer = ReadOwnTrailer(image);
    if (trailer.kind == viewer::Trailer::Kind::kNone) {
      std::fprintf(stderr,
                   "%s: no document is attached to this program (make one with: mkdoc attach)\n",
                   name.c_str());
      return 1;
    }
    if (trailer.kind != viewer::Trailer::Kind::kPlaced || trailer.length < viewer::kTextOffset)
      return damaged();
    window = std::make_unique<win::FileWindow>(image, trailer.offset, trailer.length);
    rest = std::make_unique<win::FileWindow>(image, trailer.offset, trailer.length);
    checked = std::make_unique<viewer::CheckedDocument>(*window, *rest, trailer.crc);
    doc.emplace(*checked);
    if (!win::StdoutIsConsole()) {
      if (!checked->Whole(viewer::HoldsItsLines(*doc))) return damaged();
      return WritePlainText(name, *doc);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
  const int code = Show(host, name, *doc, checked.get());
  return checked->Damaged() ? damaged() : code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  Arguments args;
  if (!Parse(argc, argv, name, args)) return 2;
  if (args.help) {
    PrintHelp(name);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (args.version) {
    std::fputs(toolbox::VersionText(name).c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  win::WinDosHost host;
  if (args.file_given || (win::StdinIsPipeOrFile() && !HasAttachedDocument())) {
    return ShowText(host, name, args);
  }
  return ShowAttached(host, name);
}
