// The viewer as a Windows console program: shows the document attached to
// its own file, or the file it is given (a document, a program with one,
// or a UTF-8 text), or the text piped to it when it carries no document;
// a text in the pager's keys, as on POSIX systems.
// With standard output redirected it writes the document's text as
// Windows tools write text: UTF-8, CR LF line ends. The command line comes
// in UTF-16 (wmain) and is taken as UTF-8; messages go to a console as
// its characters, whatever its code page.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/console.h"
#include "platform/windows/dos_host.h"
#include "platform/windows/files.h"
#include "programs/viewer/keys_help.h"
#include "programs/viewer/left_aside.h"
#include "tools/mkdoc/text_document.h"
#include "tools/version.h"
#include "viewer/attachment.h"
#include "viewer/plain_text.h"
#include "viewer/plain_text_utf8.h"
#include "viewer/viewer.h"

namespace {

// One line on standard error: the program's name, ": " and the parts; on
// a console as wide as `width` glyphs at least (blanks after it cover the
// rest of the row it stands on).
void Say(const std::string& name, std::initializer_list<std::string_view> parts, size_t width = 0) {
  std::string line = name + ": ";
  for (std::string_view part : parts) line.append(part);
  const size_t glyphs =
      line.size() - static_cast<size_t>(std::count_if(line.begin(), line.end(), [](char c) {
        return (static_cast<uint8_t>(c) & 0xC0) == 0x80;
      }));
  if (glyphs < width && win::StderrIsConsole()) line.append(width - glyphs, ' ');
  line += '\n';
  win::WriteStderr(line);
}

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
    Say(name, {"cannot write the text to standard output"});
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

std::string Usage(const std::string& name) {
  return "usage: " + name + " [FILE]\n       " + name + " --help | --version\n";
}

// A usage mistake: the message and the usage on standard error.
bool Mistake(const std::string& name, const std::string& what) {
  Say(name, {what});
  win::WriteStderr(Usage(name));
  return false;
}

void PrintHelp(const std::string& name) {
  std::fputs(Usage(name).c_str(), stdout);
  std::fputs(
      "\n"
      "Shows a document full-screen in the console window, between a title row\n"
      "and a status row. Without FILE: the document attached to this program, or,\n"
      "when there is none and standard input is a pipe, the piped text. FILE is a\n"
      "document written by mkdoc encode, a program with a document attached, or a\n"
      "UTF-8 text file (\"-\": standard input). When standard output is redirected,\n"
      "the document's text goes there in UTF-8 with CR LF line ends, markup\n"
      "removed, and the program ends.\n"
      "\n",
      stdout);
  std::fputs(viewer_program::DocumentKeysHelp("on the default printer").c_str(), stdout);
  std::fputs(
      "\n"
      "A text file or piped text is shown in the pager: q quit, / and ? search\n"
      "forward and backward, n N repeat, g G top and end, j k a line, f Space b a\n"
      "page, d u half a page, h the keys, Ctrl-L repaint; the cursor keys as above;\n"
      "F9 prints on the default printer and F2 writes the text to the file named\n"
      "in the status row.\n"
      "\n"
      "Exit status: 0 ended with Esc (in the pager also q) or text written; 1 no\n"
      "document, a damaged one, or a failed write; 2 a usage error.\n",
      stdout);
}

struct Arguments {
  bool help = false, version = false;
  bool file_given = false;
  std::string file;
};

bool Parse(const std::vector<std::string>& argv, const std::string& name, Arguments& a) {
  bool options_end = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "--help" || arg == "-h" || arg == "/?")) {
      a.help = true;
    } else if (!options_end && arg == "--version") {
      a.version = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return Mistake(name, "unknown option \"" + arg + "\"");
    } else if (a.file_given) {
      return Mistake(name, "one FILE at most, not also \"" + arg + "\"");
    } else if (arg.empty()) {
      return Mistake(name, "an empty FILE name");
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
         viewer::CheckedDocument* checked, viewer::KeySet keys = viewer::KeySet::kDocument) {
  try {
    return win::Run(
        host, [&](pc::Machine& machine) { viewer::Viewer(machine, doc, checked, keys).Run(); });
  } catch (const std::exception& e) {
    Say(name, {e.what()});
    return 1;
  }
}

// What the shown text left aside, told after the viewer has ended. On a
// console the line stands on the status row, where the viewer leaves the
// cursor: blanks after it cover the rest of the row.
void ReportStandIns(const std::string& name, const std::string& file,
                    const mkdoc::ShownDocument& shown, bool rest_unread) {
  // The status row is 80 columns wide where the viewer leaves the cursor.
  constexpr size_t kRow = 79;
  const viewer_program::LeftAside left{shown.unknown, shown.lines_cut, shown.lines_left_out,
                                       rest_unread ? "the viewer shows 65535 lines" : ""};
  for (const std::string& note : viewer_program::LeftAsideNotes(left)) {
    Say(name, {file, ": ", note}, kRow);
  }
}

int ShowText(win::WinDosHost& host, const std::string& name, const Arguments& args) {
  const bool from_stdin = !args.file_given || args.file == "-";
  const std::string shown_name = from_stdin ? "standard input" : args.file;
  mkdoc::ShownDocument shown;
  bool rest_unread = false;
  try {
    const win::WholeFile file = win::ReadWholeFile(from_stdin ? "-" : args.file);
    rest_unread = file.rest_unread;
    mkdoc::TextDefaults defaults;
    defaults.file_name = "TEXT.TXT";
    if (file.id) {
      // The DOS form of the file's own name, unless that opens the very
      // file shown; then the extension 437 (the code page T writes in).
      // The host refuses to replace the shown file under any name all the
      // same.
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
    Say(name, {e.what()});
    return 1;
  }
  viewer::Document doc(shown.bytes);
  // A text is shown in the pager; a document keeps its own keys.
  const viewer::KeySet keys = shown.kind == mkdoc::ShownDocument::Kind::kText
                                  ? viewer::KeySet::kPager
                                  : viewer::KeySet::kDocument;
  const int code =
      win::StdoutIsConsole() ? Show(host, name, doc, nullptr, keys) : WritePlainText(name, doc);
  ReportStandIns(name, shown_name, shown, rest_unread);
  return code;
}

int ShowAttached(win::WinDosHost& host, const std::string& name) {
  auto damaged = [&] {
    Say(name, {"the attached document is damaged"});
    return 1;
  };
  std::unique_ptr<win::FileWindow> window, rest;
  std::unique_ptr<viewer::CheckedDocument> checked;
  std::optional<viewer::Document> doc;
  try {
    const win::ReadOnlyFile& image = win::SelfImage();
    const viewer::Trailer trailer = ReadOwnTrailer(image);
    if (trailer.kind == viewer::Trailer::Kind::kNone) {
      Say(name, {"no document is attached to this program (make one with: mkdoc attach)"});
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
    Say(name, {e.what()});
    return 1;
  }
  const int code = Show(host, name, *doc, checked.get());
  return checked->Damaged() ? damaged() : code;
}

}  // namespace

int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> argv;
  for (int i = 0; i < argc; ++i) argv.push_back(win::Utf8(wargv[i]));
  const std::string name = ProgramName(argv.empty() ? nullptr : argv[0].c_str());
  Arguments args;
  if (!Parse(argv, name, args)) return 2;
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
