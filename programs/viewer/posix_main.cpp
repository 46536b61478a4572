// The viewer program on a POSIX system: its command line, --help and
// --version, and the choice of what to show: a FILE given, or a pipe into
// a viewer without a document, is shown as a text (show_text.cpp);
// anything else is the attached document (show_attached.cpp).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/posix_dos_host.h"
#include "platform/host/shown_file.h"
#include "programs/viewer/keys_help.h"
#include "programs/viewer/posix_viewer.h"
#include "tools/version.h"
#include "viewer/plain_text_utf8.h"

namespace viewer_program {

// The decoder hands over the text piece by piece, and the callback answers false when fwrite takes
// less than the whole piece.
int WritePlainText(const std::string& name, const viewer::Document& doc) {
  bool written = viewer::DecodeDocumentUtf8(doc, viewer::kModeWriteOut, [](std::string_view piece) {
    return fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  // Small texts may sit in the stdio buffer until now, so a full disk can first show here.
  if (fflush(stdout) != 0) written = false;
  if (!written) {
    // Saved at once, because fprintf may change errno; 0 means that no system error was recorded,
    // and the message then says "short write".
    const int err = errno;
    fprintf(stderr, "%s: cannot write the text to standard output: %s\n", name.c_str(),
            err != 0 ? strerror(err) : "short write");
    return 1;
  }
  return 0;
}

}  // namespace viewer_program

namespace {

// The name the program was started by, for messages and the usage.
std::string ProgramName(const char* argv0) {
  // A caller may start a program with no argv[0] or an empty one; messages then use "viewer".
  std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "viewer";
  const size_t slash = name.rfind('/');
  // "/usr/bin/viewer" gives "viewer"; a name without a slash is kept whole.
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The caller chooses the stream: standard output for the help that was asked for, standard error
// after a mistake.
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
      "characters that code page 437 lacks show as their usual stand-ins (\"EUR\"\n"
      "for the euro sign), \"\u00BF\" where none fits. When standard output is no\n"
      "terminal, the document's text goes there in UTF-8 with LF line ends,\n"
      "markup removed, and the program ends.\n"
      "\n",
      stdout);
  fputs(viewer_program::DocumentKeysHelp("(lp, else lpr)").c_str(), stdout);
  fputs(
      "\n"
      "A text file or piped text is shown in the pager: q quit, / and ? search\n"
      "forward and backward, n N repeat, g G top and end, j k a line, f Space b a\n"
      "page, d u half a page, h the keys, Ctrl-L repaint, Ctrl-Z stop; the cursor\n"
      "keys as above; F9 prints and F2 writes the text (see man viewer).\n"
      "\n"
      "Environment (both opt-in):\n"
      "  ZIRKOMAT_HIGHLIGHT=reverse|bright  search matches in reverse video, or on a\n"
      "                                     bright background, instead of blinking\n"
      "  ZIRKOMAT_MOUSE=wheel               the mouse wheel scrolls three lines a notch\n"
      "\n"
      "Exit status: 0 ended with Esc (in the pager also q) or text written; 1 no\n"
      "document, a damaged one, or a failed write; 2 a usage error.\n",
      stdout);
}

// What the command line asks for.
struct Arguments {
  bool help = false, version = false;
  bool file_given = false;
  std::string file;  // "-": standard input
};

// Gives false, after the message and the usage, for a usage mistake.
bool Parse(int argc, char** argv, const std::string& name, Arguments& a) {
  // Set by "--", after which a leading dash no longer marks an option: "-- -notes" shows the file
  // "-notes".
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && (arg == "--help" || arg == "-h")) {
      // Parsing goes on after this, so "--help --bad" is still a usage error and prints no help.
      a.help = true;
    } else if (!options_end && arg == "--version") {
      a.version = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" does not come here, because the test asks for more than one character; it falls
      // through and is taken as the FILE for standard input.
      fprintf(stderr, "%s: unknown option \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (a.file_given) {
      fprintf(stderr, "%s: one FILE at most, not also \"%s\"\n", name.c_str(), arg.c_str());
      PrintUsage(stderr, name);
      return false;
    } else if (arg.empty()) {
      // An empty name must not get through, since ShowText takes an empty file to mean piped text.
      // A script's unset variable would otherwise make the program read standard input.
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

}  // namespace

// Usage mistakes are settled first, then help, then version, so help wins when both are given. The
// host object is made only once something is to be shown.
int main(int argc, char** argv) {
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  Arguments args;
  if (!Parse(argc, argv, name, args)) return 2;
  if (args.help) {
    PrintHelp(name);
    // The flush forces buffered text out, so that help sent to a full disk ends with 1 and not 0.
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  if (args.version) {
    fputs(toolbox::VersionText(name).c_str(), stdout);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
  }
  host::PosixDosHost host;
  // A FILE on the command line takes precedence over an attached document, which is not even
  // looked for.
  if (args.file_given) return viewer_program::ShowText(host, name, args.file);
  // The program's own file is examined only when standard input is a pipe or file. An attached
  // document wins over piped text, and a damaged trailer also counts as attached, so ShowAttached
  // reports the damage instead of the pipe being shown.
  if (host::StdinIsPipeOrFile() && !viewer_program::HasAttachedDocument())
    return viewer_program::ShowText(host, name, "");
  return viewer_program::ShowAttached(host, name);
}
