#include "tools/mkdoc/cli.h"

#include <array>
#include <limits.h>
#include <optional>
#include <ostream>
#include <string_view>
#include <unistd.h>

#include "tools/mkdoc/attach.h"
#include "tools/mkdoc/debug_info.h"
#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/files.h"
#include "tools/mkdoc/figures.h"
#include "tools/mkdoc/source.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/plain_text.h"

namespace mkdoc {
namespace {

constexpr std::string_view kUsage =
    "usage: mkdoc encode SOURCE -o DOCUMENT\n"
    "       mkdoc attach DOCUMENT -o PROGRAM [--viewer VIEWER] [--force] [--keep-debug]\n"
    "       mkdoc build SOURCE -o PROGRAM [--viewer VIEWER] [--keep-debug]\n"
    "       mkdoc extract PROGRAM -o DOCUMENT\n"
    "       mkdoc text DOCUMENT|PROGRAM [--raw]\n"
    "       mkdoc info DOCUMENT|PROGRAM\n"
    "       mkdoc --help\n";

constexpr std::string_view kHelp =
    "\n"
    "Makes and reads the documents of the viewer.\n"
    "\n"
    "  encode   a document source (UTF-8 text, optional header) to document bytes\n"
    "  attach   the viewer with the document attached: a self-displaying program;\n"
    "           a document the viewer cannot walk safely, or one that breaks the\n"
    "           rules on runs and \"~\", is refused unless --force is given\n"
    "  build    encode and attach in one step\n"
    "  extract  the document attached to a program, byte for byte\n"
    "  text     to standard output, the text as write-out writes it (every line\n"
    "           ending CR LF): markup removed as T does, or kept with --raw as\n"
    "           Alt-T and the printer get it\n"
    "  info     the header fields, the figures and the checks of a document\n"
    "\n"
    "VIEWER defaults to the file \"viewer\" beside mkdoc. attach and build take\n"
    "the viewer's copy without symbols and debug information, as strip leaves a\n"
    "program (through objcopy when the viewer carries any), unless --keep-debug is\n"
    "given. The document follows the program's image, so strip on a program\n"
    "removes its document: strip first, then attach. A DOCUMENT|PROGRAM that\n"
    "ends with an attachment trailer is a program, and its document is used.\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

constexpr uint8_t kModeWriteOut = 0x54;  // the character code of T

enum class Command { kEncode, kAttach, kBuild, kExtract, kText, kInfo };

struct CommandInfo {
  std::string_view name;
  Command command;
  std::string_view input;   // what the one argument is
  std::string_view output;  // what -o names, empty when -o does not apply
  bool viewer, force, raw;  // the options it takes; --keep-debug goes with --viewer
};

constexpr std::array<CommandInfo, 6> kCommands = {{
    {"encode", Command::kEncode, "SOURCE", "DOCUMENT", false, false, false},
    {"attach", Command::kAttach, "DOCUMENT", "PROGRAM", true, true, false},
    {"build", Command::kBuild, "SOURCE", "PROGRAM", true, false, false},
    {"extract", Command::kExtract, "PROGRAM", "DOCUMENT", false, false, false},
    {"text", Command::kText, "DOCUMENT|PROGRAM", "", false, false, true},
    {"info", Command::kInfo, "DOCUMENT|PROGRAM", "", false, false, false},
}};

struct Arguments {
  const CommandInfo* command = nullptr;
  std::string input;
  std::optional<std::string> output, viewer;
  bool force = false, raw = false, help = false, keep_debug = false;
};

class UsageError : public Error {
 public:
  using Error::Error;
};

Arguments Parse(const std::vector<std::string>& args) {
  Arguments a;
  if (args.empty()) throw UsageError("no command given");
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    a.help = true;
    return a;
  }
  for (const CommandInfo& c : kCommands) {
    if (c.name == name) a.command = &c;
  }
  if (a.command == nullptr) throw UsageError("unknown command \"" + name + "\"");
  const CommandInfo& c = *a.command;
  const std::string cmd(c.name);

  std::vector<std::string> positional;
  bool options_end = false;
  auto value = [&](size_t& i, const std::string& option, std::optional<std::string>& slot) {
    if (slot) throw UsageError(option + " given twice");
    std::string v;
    if (args[i].size() > option.size()) {
      v = args[i].substr(option.size() + 1);  // --option=VALUE
    } else {
      if (i + 1 >= args.size()) throw UsageError(option + " needs a file name");
      v = args[++i];
    }
    if (v.empty()) throw UsageError(option + " needs a file name");
    slot = v;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& s = args[i];
    if (options_end || s == "-" || s.empty() || s[0] != '-') {
      positional.push_back(s);
    } else if (s == "--") {
      options_end = true;
    } else if (s == "--help" || s == "-h") {
      a.help = true;
    } else if (s == "-o") {
      if (c.output.empty()) throw UsageError(cmd + " writes to standard output and takes no -o");
      value(i, "-o", a.output);
    } else if (s == "--viewer" || s.starts_with("--viewer=")) {
      if (!c.viewer) throw UsageError(cmd + " takes no --viewer");
      value(i, "--viewer", a.viewer);
    } else if (s == "--keep-debug") {
      if (!c.viewer) throw UsageError(cmd + " takes no --keep-debug");
      a.keep_debug = true;
    } else if (s == "--force") {
      if (!c.force) throw UsageError(cmd + " takes no --force");
      a.force = true;
    } else if (s == "--raw") {
      if (!c.raw) throw UsageError(cmd + " takes no --raw");
      a.raw = true;
    } else {
      throw UsageError("unknown option \"" + s + "\" for " + cmd);
    }
  }
  if (a.help) return a;
  if (positional.empty()) throw UsageError(cmd + " needs " + std::string(c.input));
  if (positional.size() > 1) throw UsageError(cmd + " takes one " + std::string(c.input) + ", not also \"" + positional[1] + "\"");
  a.input = positional[0];
  if (!c.output.empty() && !a.output) throw UsageError(cmd + " needs -o " + std::string(c.output));
  return a;
}

// The file "viewer" in the folder of the running mkdoc.
std::string ViewerBesideSelf() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) throw Error("cannot find the folder of mkdoc through /proc/self/exe; name the viewer with --viewer");
  std::string self(buf, static_cast<size_t>(n));
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/viewer";
}

// The program made of the viewer and the document bytes, written to `output`.
void Attach(std::span<const uint8_t> document, const Arguments& a, std::ostream& err) {
  const std::string viewer_path = a.viewer ? *a.viewer : ViewerBesideSelf();
  const std::vector<uint8_t> viewer = ReadFile(viewer_path);
  if (viewer.empty()) throw Error(viewer_path + " is empty; it is no viewer");
  if (const auto old = viewer::FindAttachedDocument(viewer)) {
    err << "mkdoc: note: " << viewer_path << " already carries a document (" << old->size()
        << " bytes); the new one replaces it\n";
  }
  const std::span<const uint8_t> image = StripDocument(viewer);
  if (!a.keep_debug && CarriesDebugInfo(image)) {
    WriteFile(*a.output, AttachDocument(StripDebugInfo(image, viewer_path), document), 0755);
  } else {
    WriteFile(*a.output, AttachDocument(image, document), 0755);
  }
}

std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string s;
  for (const std::string& p : problems) s += (s.empty() ? "" : "; ") + p;
  return s;
}

// A DOCUMENT|PROGRAM argument's document, at least a header long.
DocumentSource ReadableDocument(const std::string& path, const std::vector<uint8_t>& file) {
  const DocumentSource d = LocateDocument(file);
  if (d.bytes.size() < viewer::kTextOffset) {
    throw Error(path + (d.attached ? ": the attached document" : "") + " is " + std::to_string(d.bytes.size()) +
                " bytes long, too short for a document (its header and line count take " +
                std::to_string(viewer::kTextOffset) + ")");
  }
  return d;
}

int Run(const Arguments& a, std::ostream& out, std::ostream& err) {
  switch (a.command->command) {
    case Command::kEncode: {
      const Source source = ParseSource(ReadFile(a.input), a.input);
      WriteFile(*a.output, EncodeDocument(source), DefaultFileMode());
      return kExitOk;
    }
    case Command::kBuild: {
      const Source source = ParseSource(ReadFile(a.input), a.input);
      const std::vector<uint8_t> document = EncodeDocument(source);
      const auto problems = AttachProblems(viewer::Document(document));
      if (!problems.empty()) throw Error("internal error: the encoded document fails its checks: " + JoinProblems(problems));
      Attach(document, a, err);
      return kExitOk;
    }
    case Command::kAttach: {
      const std::vector<uint8_t> document = ReadFile(a.input);
      if (viewer::FindAttachedDocument(document)) {
        throw Error(a.input + " is a program with a document attached, not a document; "
                    "take its document out with mkdoc extract");
      }
      const auto problems = AttachProblems(viewer::Document(document));
      if (!problems.empty()) {
        if (!a.force) {
          throw Error(a.input + " is no document the viewer can rely on: " + JoinProblems(problems) +
                      " (--force attaches it anyway)");
        }
        err << "mkdoc: warning: attaching " << a.input << " anyway: " << JoinProblems(problems) << "\n";
      }
      Attach(document, a, err);
      return kExitOk;
    }
    case Command::kExtract: {
      const std::vector<uint8_t> file = ReadFile(a.input);
      const auto document = viewer::FindAttachedDocument(file);
      if (!document) throw Error(a.input + " carries no attached document (it does not end with a valid trailer)");
      WriteFile(*a.output, *document, DefaultFileMode());
      return kExitOk;
    }
    case Command::kText: {
      const std::vector<uint8_t> file = ReadFile(a.input);
      const DocumentSource d = ReadableDocument(a.input, file);
      const viewer::Document doc(d.bytes);
      const Structure s = CheckStructure(doc);
      if (!s.ok) err << "mkdoc: warning: " << a.input << ": " << s.problem << "\n";
      const std::vector<uint8_t> text = PlainText(doc, a.raw ? viewer::kModeRaw : kModeWriteOut);
      out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size()));
      out.flush();
      if (!out) throw Error("cannot write the text to standard output");
      return kExitOk;
    }
    case Command::kInfo: {
      const std::vector<uint8_t> file = ReadFile(a.input);
      const DocumentSource d = ReadableDocument(a.input, file);
      const std::string what =
          d.attached ? "program: " + a.input + ", document attached at byte " + std::to_string(d.offset) +
                           "\nthe document follows the program's image: strip removes it, so strip first, "
                           "then attach\nviewer: " +
                           (CarriesDebugInfo(file) ? "with symbols or debug information" : "stripped")
                     : "document: " + a.input;
      out << FormatInfo(viewer::Document(d.bytes), what);
      out.flush();
      if (!out) throw Error("cannot write to standard output");
      return kExitOk;
    }
  }
  return kExitFailure;
}

}  // namespace

int RunMkdoc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments a;
  try {
    a = Parse(args);
  } catch (const UsageError& e) {
    err << "mkdoc: " << e.what() << "\n" << kUsage;
    return kExitUsage;
  }
  if (a.help) {
    out << kUsage << kHelp;
    return kExitOk;
  }
  try {
    return Run(a, out, err);
  } catch (const SourceError& e) {
    err << e.file() << ":" << e.line() << ":" << e.column() << ": error: " << e.reason() << "\n";
  } catch (const std::exception& e) {
    err << "mkdoc: " << e.what() << "\n";
  }
  return kExitFailure;
}

}  // namespace mkdoc
