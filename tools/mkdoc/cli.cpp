/*
 * Turns an argument list into one of six commands that make, attach, extract, print or describe
 * documents. RunMkdoc has Parse check the command line against the kCommands table, refuses
 * document bytes on a terminal, and hands the Arguments to Run, which dispatches on the command.
 * Run reads its input whole, passes it through the encoding or attachment functions, and writes
 * the result through WriteBinary or, for text, piece by piece. Failures travel up as exceptions to
 * RunMkdoc, which turns them into messages and an exit status. Parse restarts getopt's global
 * scan, so calls may follow one another in one process.
 */
#include "tools/mkdoc/cli.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "platform/dos/viewer_layout.h"
#include "platform/pc/transliteration.h"
#include "tools/mkdoc/attach.h"
#include "tools/mkdoc/debug_info.h"
#include "tools/mkdoc/encoder.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/figures.h"
#include "tools/mkdoc/files.h"
#include "tools/mkdoc/shown.h"
#include "tools/mkdoc/source.h"
#include "tools/mkdoc/warnings.h"
#include "tools/mkexe/mz.h"
#include "tools/version.h"
#include "viewer/attachment.h"
#include "viewer/document.h"
#include "viewer/plain_text.h"
#include "viewer/viewer.h"

namespace mkdoc {
namespace {

// Goes to standard error after a usage error, and to standard output in front of kHelp when help
// is asked for.
constexpr std::string_view kUsage =
    "usage: mkdoc encode SOURCE [-o DOCUMENT] [--force] [--strict]\n"
    "       mkdoc attach DOCUMENT -o PROGRAM [--viewer VIEWER] [--force] [--keep-debug | --dos]\n"
    "       mkdoc build SOURCE -o PROGRAM [--viewer VIEWER] [--force] [--strict] [--keep-debug | "
    "--dos]\n"
    "       mkdoc extract PROGRAM [-o DOCUMENT]\n"
    "       mkdoc text DOCUMENT|PROGRAM [-o FILE] [--raw] [--utf8]\n"
    "       mkdoc info DOCUMENT|PROGRAM\n"
    "       mkdoc --help | --version\n";

// Printed directly behind kUsage, hence the empty first line. This text, kUsage and kLongOptions
// are separate lists, so a new option has to be entered in each.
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
    "  text     the text as write-out writes it (code page 437, every line ending\n"
    "           CR LF): markup removed as T does, or kept with --raw as Alt-T and\n"
    "           the printer get it; with --utf8, and always on a terminal, in\n"
    "           UTF-8 with LF line ends\n"
    "  info     the header fields, the figures and the checks of a document\n"
    "\n"
    "Options:\n"
    "  -o, --output=FILE  where the result goes; \"-\" is standard output, which is\n"
    "                     also where encode, extract and text write without -o\n"
    "  --viewer=VIEWER    the viewer to attach to (default: \"viewer\" beside mkdoc)\n"
    "  --force            attach a document that fails the checks; keep in a title\n"
    "                     or status template the bytes BEL, BS, TAB, LF and CR,\n"
    "                     which a PC's BIOS output acts on instead of showing\n"
    "  --strict           refuse typographic characters that code page 437 lacks\n"
    "                     (\"„\", \"–\", \"…\") instead of writing their stand-ins\n"
    "  --keep-debug       attach to the viewer with its symbols and debug information\n"
    "  --dos              make a DOS program (NAME.EXE): the document laid out behind\n"
    "                     the DOS viewer's segment (default: \"VIEWER.EXE\" beside\n"
    "                     mkdoc, else in ../share/zirkomat/dos from there, where it\n"
    "                     is installed), its end-of-image pointer set\n"
    "  --raw              text: keep the markup\n"
    "  --utf8             text: UTF-8 with LF line ends\n"
    "  -h, --help         this text;  --version  the version\n"
    "\n"
    "attach and build take the viewer's copy without symbols and debug information,\n"
    "as strip leaves a program (through objcopy when the viewer carries any), unless\n"
    "--keep-debug is given. The document follows the program's image, so strip on a\n"
    "program removes its document: strip first, then attach.\n"
    "\"-\" as SOURCE, DOCUMENT or PROGRAM is standard input. A DOCUMENT|PROGRAM that\n"
    "ends with an attachment trailer is a program, and its document is used.\n"
    "An output that exists and is no regular file (a device, a FIFO) is written in\n"
    "place; a symbolic link is followed and its target replaced; a regular file is\n"
    "replaced only once the new one is whole. Document and program bytes are never\n"
    "written to a terminal.\n"
    "Exit status: 0 done, 1 failed, 2 usage error.\n";

// The name messages give standard input by.
constexpr std::string_view kStdinName = "standard input";

// A new value needs a row in kCommands, by which Parse finds it, and a case in Run's switch, which
// has no default.
enum class Command { kEncode, kAttach, kBuild, kExtract, kText, kInfo };

// Which output a command has.
enum class Output {
  kNone,      // writes its report to standard output only
  kOptional,  // -o FILE, or standard output without it
  kRequired,  // -o FILE is needed
};

// What Parse must know of a command to check its options and word its messages. The rows of
// kCommands are filled by position, so the order of these fields matters: the three flags at the
// end would swap without an error.
struct CommandInfo {
  std::string_view name;
  Command command;
  std::string_view input;   // what the one argument is
  std::string_view output;  // what -o names
  Output output_kind;
  bool viewer, force,
      text;  // the options it takes: --viewer and --keep-debug, --force, --raw and --utf8
};

constexpr std::array<CommandInfo, 6> kCommands = {{
    {"encode", Command::kEncode, "SOURCE", "DOCUMENT", Output::kOptional, false, true, false},
    {"attach", Command::kAttach, "DOCUMENT", "PROGRAM", Output::kRequired, true, true, false},
    {"build", Command::kBuild, "SOURCE", "PROGRAM", Output::kRequired, true, true, false},
    {"extract", Command::kExtract, "PROGRAM", "DOCUMENT", Output::kOptional, false, false, false},
    {"text", Command::kText, "DOCUMENT|PROGRAM", "FILE", Output::kOptional, false, false, true},
    {"info", Command::kInfo, "DOCUMENT|PROGRAM", "", Output::kNone, false, false, false},
}};

// The checked result of Parse. With help or version set the rest may be unfilled, command
// included: "mkdoc --help" leaves it null. Otherwise command points to a row of kCommands and
// input is not empty.
struct Arguments {
  const CommandInfo* command = nullptr;
  std::string input;
  // Unset means the option was not given. A "-" is kept as it is and read as a standard stream
  // later, by ToStandardOutput and ReadInput.
  std::optional<std::string> output, viewer;
  bool force = false, raw = false, utf8 = false, help = false, version = false, keep_debug = false,
       dos = false, strict = false;
};

// A type of its own, so that RunMkdoc can answer a wrong command line with the usage text and
// kExitUsage, while other errors end with kExitFailure.
class UsageError : public Error {
 public:
  using Error::Error;
};

// The long options' codes that have no short form.
enum : int {
  // Starts above the range of a char, so that no code here can equal an option letter. Parse
  // relies on the same bound when it looks at optopt.
  kOptViewer = 0x100,
  kOptForce,
  kOptRaw,
  kOptUtf8,
  kOptVersion,
  kOptKeepDebug,
  kOptDos,
  kOptStrict
};

// getopt_long has no count to go by and stops at the entry of zeros, which must stay last. The
// size of 11 is the ten options and that entry. Options with a short form carry its letter as
// their code, so both forms reach the same case in Parse.
constexpr std::array<option, 11> kLongOptions = {{
    {"output", required_argument, nullptr, 'o'},
    {"viewer", required_argument, nullptr, kOptViewer},
    {"force", no_argument, nullptr, kOptForce},
    {"keep-debug", no_argument, nullptr, kOptKeepDebug},
    {"dos", no_argument, nullptr, kOptDos},
    {"strict", no_argument, nullptr, kOptStrict},
    {"raw", no_argument, nullptr, kOptRaw},
    {"utf8", no_argument, nullptr, kOptUtf8},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
}};

// The name of the long option with `code`, "--name".
std::string LongName(int code) {
  // Looks the name up by code, whichever form was typed: a lone "-o" at the end of the line is
  // reported as 'o' and named "--output" in the message. The null check passes over the closing
  // entry, whose name cannot be used.
  for (const option& o : kLongOptions) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return "-" + std::string(1, static_cast<char>(code));
}

// Options through the C library's getopt_long: -o F, -oF, --output F,
// --output=F, unique prefixes of the long names, "--" ending the options,
// and options before or after the argument.
Arguments Parse(const std::vector<std::string>& args) {
  Arguments a;
  if (args.empty()) throw UsageError("no command given");
  const std::string& name = args[0];
  // These words count only in the first place and are answered before any command is looked up, so
  // whatever follows them is ignored.
  if (name == "--help" || name == "-h" || name == "help") {
    a.help = true;
    return a;
  }
  if (name == "--version") {
    a.version = true;
    return a;
  }
  for (const CommandInfo& c : kCommands) {
    // The pointer leads into the constant table and stays valid for as long as the Arguments are
    // used.
    if (c.name == name) a.command = &c;
  }
  if (a.command == nullptr) throw UsageError("unknown command \"" + Shown(name) + "\"");
  const CommandInfo& c = *a.command;
  const std::string cmd(c.name);

  // getopt_long reorders its argv: it gets copies, the command as argv[0].
  std::vector<std::string> copies(args.begin(), args.end());
  // getopt_long wants writable strings and a null pointer behind the last one. The pointers lead
  // into `copies`, which must not change or go away while argv is in use. The null is not counted
  // in argc.
  std::vector<char*> argv;
  for (std::string& s : copies) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  // Stores a file name option and keeps two rules: an option is given once at most, and its name
  // is not empty, as it would be with "--output=". The assignment copies the text, since optarg
  // points into `copies`, which ends with this function.
  auto value = [&](const std::string& option, std::optional<std::string>& slot) {
    if (slot) throw UsageError(option + " given twice");
    if (*optarg == '\0') throw UsageError(option + " needs a file name");
    slot = optarg;
  };
  optind = 0;  // a fresh scan, also when a test runs many
  // getopt prints nothing itself; every message comes from the exceptions below.
  opterr = 0;
  for (;;) {
    int index = -1;
    // The colon in front of the option letters makes a missing value come back as ':' and not as
    // '?', so that it gets its own message below.
    const int opt = getopt_long(argc, argv.data(), ":ho:", kLongOptions.data(), &index);
    if (opt == -1) break;
    // For a long option optind already stands behind the argument just scanned, so the one before
    // it is the text to quote. The range check keeps the command in argv[0] and the closing null
    // out.
    const std::string shown =
        (optind - 1 >= 1 && optind - 1 < argc) ? argv[static_cast<size_t>(optind - 1)] : "";
    switch (opt) {
      case 'h':
        a.help = true;
        break;
      case kOptVersion:
        a.version = true;
        break;
      case 'o':
        if (c.output_kind == Output::kNone)
          throw UsageError(cmd + " writes to standard output and takes no -o");
        value("-o", a.output);
        break;
      case kOptViewer:
        if (!c.viewer) throw UsageError(cmd + " takes no --viewer");
        value("--viewer", a.viewer);
        break;
      case kOptKeepDebug:
        if (!c.viewer) throw UsageError(cmd + " takes no --keep-debug");
        a.keep_debug = true;
        break;
      case kOptDos:
        if (!c.viewer) throw UsageError(cmd + " takes no --dos");
        a.dos = true;
        break;
      case kOptForce:
        if (!c.force) throw UsageError(cmd + " takes no --force");
        a.force = true;
        break;
      case kOptStrict:
        // CommandInfo has no flag for this one: it concerns the reading of a source, which only
        // encode and build do.
        if (c.command != Command::kEncode && c.command != Command::kBuild)
          throw UsageError(cmd + " takes no --strict");
        a.strict = true;
        break;
      case kOptRaw:
        if (!c.text) throw UsageError(cmd + " takes no --raw");
        a.raw = true;
        break;
      case kOptUtf8:
        if (!c.text) throw UsageError(cmd + " takes no --utf8");
        a.utf8 = true;
        break;
      case ':':
        // optopt holds the code of the option whose value is missing; the typed text is the
        // fallback when there is none.
        throw UsageError((optopt != 0 ? LongName(optopt) : Shown(shown)) + " needs a file name");
      default:
        // optopt is the letter of an unknown short option and 0 for an unknown long one. In a
        // group like "-hx" only the x is at fault, and the message names "-x" and not the whole
        // argument.
        if (optopt != 0 && optopt < 0x100) {
          throw UsageError("unknown option \"-" + std::string(1, static_cast<char>(optopt)) +
                           "\" for " + cmd);
        }
        throw UsageError("unknown option \"" + Shown(shown) + "\" for " + cmd);
    }
  }
  // Returns ahead of the checks on the argument and on -o, so "mkdoc build --help" works without
  // either. A wrong option in front of it has already thrown.
  if (a.help || a.version) return a;
  if (a.dos && a.keep_debug)
    throw UsageError("--keep-debug is for the viewer of this system, not with --dos");
  // getopt_long has moved the arguments that are no options to the end, so they run from optind up
  // to argc, wherever they were typed.
  const std::vector<std::string> positional(argv.begin() + optind, argv.begin() + argc);
  if (positional.empty()) throw UsageError(cmd + " needs " + std::string(c.input));
  if (positional.size() > 1)
    throw UsageError(cmd + " takes one " + std::string(c.input) + ", not also \"" +
                     Shown(positional[1]) + "\"");
  a.input = positional[0];
  if (a.input.empty())
    throw UsageError(cmd + " needs " + std::string(c.input) + ", not an empty name");
  // Parse only asks that -o was given; "-o -" passes and means standard output.
  if (c.output_kind == Output::kRequired && !a.output)
    throw UsageError(cmd + " needs -o " + std::string(c.output));
  return a;
}

// Follows the name of the file and a colon in the messages of Attach, ReadableDocument and the
// extract command.
constexpr const char* kDamaged =
    "the attached document is damaged (its length or check value does not match)";

// The DOS viewer that --dos attaches to when none is named: VIEWER.EXE
// beside mkdoc (a build folder holding both), else where an installation
// keeps the DOS programs, share/zirkomat/dos beside mkdoc's bin folder.
std::string DefaultDosViewer() {
  // The build folder's copy wins when both exist.
  const std::string beside = BesideSelf("VIEWER.EXE");
  if (std::filesystem::exists(beside)) return beside;
  // Normalizing takes the ".." out for the message below: /usr/bin/../share/zirkomat/dos becomes
  // /usr/share/zirkomat/dos.
  const std::string installed =
      std::filesystem::path(BesideSelf("../share/zirkomat/dos/VIEWER.EXE"))
          .lexically_normal()
          .string();
  if (std::filesystem::exists(installed)) return installed;
  throw Error("no DOS viewer: neither " + beside + " nor " + installed +
              " is there; name one with --viewer");
}

// Where a command reads and writes besides its files.
struct Console {
  // The streams are the caller's and only referred to here. The terminal flag speaks of `out`
  // alone; a terminal named with -o is recognized by OutputFile.
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool out_is_terminal;
};

// The name messages give an input by, escaped as every outside name is.
std::string InputName(const std::string& path) {
  return path == "-" ? std::string(kStdinName) : Shown(path);
}

// A whole input: the file, or standard input for "-".
std::vector<uint8_t> ReadInput(const std::string& path, std::istream& in) {
  if (path != "-") return ReadFile(path);
  std::vector<uint8_t> bytes;
  char buf[1 << 16];
  // The last read usually comes up short and sets the stream's fail state, yet its bytes count, so
  // gcount is appended before the state is looked at again. An input of 70000 bytes comes as 65536
  // and then 4464. End of input also ends the loop, which is why only bad() is taken for an error.
  while (in) {
    in.read(buf, sizeof buf);
    bytes.insert(bytes.end(), buf, buf + in.gcount());
  }
  if (in.bad()) throw Error("cannot read standard input");
  return bytes;
}

// No -o and "-o -" mean the same from here on.
bool ToStandardOutput(const Arguments& a) { return !a.output || *a.output == "-"; }

void WriteStandardOutput(std::ostream& out, std::span<const uint8_t> bytes) {
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Without the flush a full disk or a closed pipe could show up only after the check below. An
  // empty span is allowed and just flushes and checks.
  out.flush();
  if (!out) throw Error("cannot write to standard output");
}

// Document or program bytes to the output; never to a terminal.
void WriteBinary(const Arguments& a, const Console& io, std::span<const uint8_t> bytes,
                 mode_t mode) {
  if (ToStandardOutput(a)) {
    WriteStandardOutput(io.out, bytes);  // a terminal is refused before the command runs
    return;
  }
  OutputFile file(*a.output, mode);
  // The check made before the command runs covers standard output only; a terminal device named
  // with -o is known once it is open, and it is refused here before a byte is written.
  if (file.IsTerminal())
    throw Error("cannot write " + Shown(*a.output) +
                ": it is a terminal, and document bytes are no text for it");
  file.Write(bytes);
}

// True for an ELF program, or a Windows one (an MZ header that leads to a
// PE header): the programs a document is attached to with a trailer.
bool IsTrailerProgram(std::span<const uint8_t> image) {
  // Tests the offset before subtracting, so that an offset past the end cannot wrap around. With
  // 64 bytes and an offset of 62, 2 are left, too few for a magic of 4, and the answer is false.
  const auto at = [&](size_t offset, std::string_view magic) {
    return offset <= image.size() && image.size() - offset >= magic.size() &&
           std::equal(magic.begin(), magic.end(), image.begin() + static_cast<ptrdiff_t>(offset));
  };
  if (at(0,
         "\x7F"
         "ELF"))
    return true;
  // The four bytes read next end at 0x3F, so a shorter image cannot hold them.
  if (!at(0, "MZ") || image.size() < 0x40) return false;
  // The PE header's offset, lowest byte first: 80 00 00 00 is 0x80. The top byte is widened before
  // its shift, as 0x80 or more moved up by 24 would not fit an int.
  const size_t pe = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | size_t{image[0x3F]} << 24;
  // The length is given because the magic holds NUL bytes; taken as a C string it would end after
  // "PE".
  return at(pe, std::string_view("PE\0\0", 4));
}

// Refuses, unless forced, a viewer that is not this system's: an image
// without the header of its kind (ELF or Windows, or MZ for DOS) or
// without the mark every viewer program carries. Forced, a warning says so.
void CheckViewer(std::span<const uint8_t> image, bool dos, const std::string& name,
                 const Arguments& a, const Console& io) {
  // Without the literal's closing NUL, which need not follow the mark in the image.
  const std::string_view mark(viewer::kProgramMark, sizeof viewer::kProgramMark - 1);
  std::string problem;
  // One problem is reported, the first that applies: the kind of the file is tested before the
  // search for the mark, which goes through the whole image.
  if (dos && (image.size() < 2 || image[0] != 'M' || image[1] != 'Z')) {
    problem = "is no DOS viewer: it does not begin with \"MZ\"";
  } else if (!dos && !IsTrailerProgram(image)) {
    problem = "is no ELF or Windows program, as the viewer is";
  } else if (std::search(image.begin(), image.end(), mark.begin(), mark.end()) == image.end()) {
    problem = "does not carry the mark of this system's viewer; it is some other program";
  }
  if (problem.empty()) return;
  // The same wording serves the refusal and the warning, so --force changes only whether the
  // command goes on.
  if (!a.force) throw Error(name + " " + problem + " (--force attaches to it anyway)");
  io.err << "mkdoc: warning: " << name << " " << problem << "; attached to anyway\n";
}

// The program made of the viewer and the document bytes, written to `output`.
void Attach(std::span<const uint8_t> document, const Arguments& a, const Console& io) {
  // "--viewer -" reads the viewer from standard input. If the document came from there too,
  // nothing is left to read, and the check for an empty viewer ends the command.
  const std::string viewer_path = a.viewer ? *a.viewer : BesideSelf("viewer");
  const std::vector<uint8_t> viewer = ReadInput(viewer_path, io.in);
  if (viewer.empty()) throw Error(InputName(viewer_path) + " is empty; it is no viewer");
  CheckViewer(viewer, false, InputName(viewer_path), a, io);
  const viewer::Attachment old = viewer::ReadAttachment(viewer);
  // Caught here, where the viewer's name is known; StripDocument below would throw a
  // DamagedAttachment without one.
  if (old.kind == viewer::Attachment::Kind::kDamaged)
    throw Error(InputName(viewer_path) + ": " + kDamaged);
  if (old.kind == viewer::Attachment::Kind::kWhole) {
    io.err << "mkdoc: note: " << InputName(viewer_path) << " already carries a document ("
           << old.document.size() << " bytes); the new one replaces it\n";
  }
  // The old document must go before the debug information is looked at, so that CarriesDebugInfo
  // and StripDebugInfo get the bare program.
  const std::span<const uint8_t> image = StripDocument(viewer);
  if (!a.keep_debug && CarriesDebugInfo(image)) {
    // Debug information is taken out before the document is attached. In the other order the
    // document behind the image would be lost with it.
    WriteBinary(a, io, AttachDocument(StripDebugInfo(image, viewer_path), document),
                DefaultProgramMode());
  } else {
    WriteBinary(a, io, AttachDocument(image, document), DefaultProgramMode());
  }
}

// The DOS program: the DOS viewer's EXE with the document laid out behind
// its segment, the document's end-of-image pointer set, and the trailer
// of viewer/attachment.h behind the document, which the DOS viewer checks
// it by.
void AttachDos(std::span<const uint8_t> document, const Arguments& a, const Console& io) {
  // The default is looked up only when no viewer is named, since DefaultDosViewer throws if it
  // finds none.
  const std::string viewer_path = a.viewer ? *a.viewer : DefaultDosViewer();
  const std::vector<uint8_t> exe = ReadInput(viewer_path, io.in);
  try {
    CheckViewer(exe, true, InputName(viewer_path), a, io);
    const mkexe::Program program = mkexe::ReadExe(exe);
    // Where the document starts, in bytes from the start of the viewer's segment. The limit on its
    // size and the end-of-image pointer both depend on it.
    const uint32_t offset = mkexe::DocumentParagraph(program) * 16;
    // With --force a document that failed its checks can come this far. It must at least hold its
    // header, because the pointer is written into that below.
    if (document.size() < viewer::kTextOffset)
      throw Error("the document is shorter than its header");
    // 0xA0000 is 655360 bytes, the 640 KB of DOS memory. The PSP, the viewer up to the document,
    // the trailer and the work area share it with the document, so they are taken off first.
    if (document.size() >
        0xA0000 - dos::kPspBytes - offset - viewer::kTrailerSize - dos::kWorkBytes) {
      throw Error("the document (" + std::to_string(document.size()) +
                  " bytes) does not fit a DOS program's 640 KB");
    }
    // A copy, as the pointer is set in it and the caller's document is read-only. This has to
    // happen before the trailer is made, or its check value would belong to the bytes without the
    // pointer.
    std::vector<uint8_t> laid_out(document.begin(), document.end());
    const dos::EndOfImage eoi = dos::EndOfImageFor(offset, static_cast<uint32_t>(laid_out.size()));
    // Both words are stored low byte first: 0x1234 goes out as 34 12.
    laid_out[viewer::kOffEoiBytes] = static_cast<uint8_t>(eoi.bytes);
    laid_out[viewer::kOffEoiBytes + 1] = static_cast<uint8_t>(eoi.bytes >> 8);
    laid_out[viewer::kOffEoiParagraphs] = static_cast<uint8_t>(eoi.paragraphs);
    laid_out[viewer::kOffEoiParagraphs + 1] = static_cast<uint8_t>(eoi.paragraphs >> 8);
    // Behind the document, the trailer with its check value, as on POSIX.
    const auto trailer = viewer::MakeTrailer(laid_out);
    laid_out.insert(laid_out.end(), trailer.begin(), trailer.end());
    // Unlike Attach, this asks for the mode of a plain file and not of a program.
    WriteBinary(a, io, mkexe::MakeExe(program, laid_out, dos::kWorkBytes).file, DefaultFileMode());
  } catch (const mkexe::Error& e) {
    // CheckViewer looks only at the first two bytes and the mark, and --force passes over both; an
    // EXE that ReadExe or the steps after it cannot use is reported here under the viewer's name.
    throw Error(InputName(viewer_path) + " is no DOS viewer: " + e.what());
  }
}

std::string JoinProblems(const std::vector<std::string>& problems) {
  std::string s;
  // The separator goes in front of each entry but the first: "a" and "b" give "a; b", and an empty
  // list gives an empty string.
  for (const std::string& p : problems) s += (s.empty() ? "" : "; ") + p;
  return s;
}

// What a file given as a document is when it is surely none, as the end of
// a message after its name, or empty: a program without a document, or a
// source (a document always holds NUL bytes: the one after its file name).
std::string NoDocument(std::span<const uint8_t> file) {
  const auto starts = [&](std::string_view magic) {
    return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
  };
  // The literal is split because E is a hexadecimal digit and would be read as part of the \x
  // escape.
  if (starts("\x7F"
             "ELF"))
    return " is an ELF program without an attached document, not a document";
  if (starts("MZ")) return " is a DOS program without a document behind it, not a document";
  // An empty file has no NUL byte either but is no source, so it gets no answer here and is left
  // to the callers' other checks.
  if (!file.empty() && std::find(file.begin(), file.end(), 0) == file.end())
    return ": this is a document source: use mkdoc build or encode";
  return "";
}

// A DOCUMENT|PROGRAM argument's document, at least a header long.
DocumentSource ReadableDocument(const std::string& name, const std::vector<uint8_t>& file) {
  // The result refers to the bytes of `file`, so the caller has to keep that vector for as long as
  // it uses the document.
  DocumentSource d;
  try {
    d = LocateDocument(file);
  } catch (const DamagedAttachment&) {
    throw Error(name + ": " + kDamaged);
  }
  // Asked only when nothing was found attached: a program with a document also begins with the
  // magic that NoDocument looks for.
  if (const std::string what = d.attached ? "" : NoDocument(file); !what.empty())
    throw Error(name + what);
  // Keeps anything shorter than a header from reaching viewer::Document in the text and info
  // commands.
  if (d.bytes.size() < viewer::kTextOffset) {
    throw Error(name + (d.attached ? ": the attached document" : "") + " is " +
                std::to_string(d.bytes.size()) +
                " bytes long, too short for a document (its header and line count take " +
                std::to_string(viewer::kTextOffset) + ")");
  }
  return d;
}

// The document of a source, its warnings on standard error. Every fault of
// the source, in reading it and in encoding it, is thrown together.
std::vector<uint8_t> EncodeSource(const Arguments& a, std::istream& in, std::ostream& err) {
  const std::string& path = a.input;
  // ParseSource and EncodeDocument add to the same list and neither stops the command, so one run
  // shows the faults of both.
  std::vector<SourceError> faults;
  SourceOptions options;
  options.force = a.force;
  // With --strict no replacement is set, and a typographic character that the code page lacks is
  // then refused.
  if (!a.strict) options.typographic = &pc::Cp437StandIn;
  const Source source =
      ParseSource(ReadInput(path, in), path == "-" ? "<stdin>" : Shown(path), options, faults);
  std::vector<uint8_t> document = EncodeDocument(source, faults);
  // Those of reading, then those of encoding: in the order of the file.
  std::stable_sort(faults.begin(), faults.end(), [](const SourceError& x, const SourceError& y) {
    return x.line() != y.line() ? x.line() < y.line() : x.column() < y.column();
  });
  ThrowFaults(std::move(faults));
  // Reached only when there were no faults, so warnings are given for a document that is really
  // made.
  for (const std::string& w : SourceWarnings(source, viewer::Document(document))) err << w << "\n";
  return document;
}

// A source's faults as a compiler gives them, kMaxErrorsShown at most,
// and a count of them all when there is more than one.
void ReportFaults(const std::vector<SourceError>& faults, std::ostream& err) {
  // The limit applies to the lines printed, while the closing message counts every fault. Were the
  // limit 20, 23 faults would give 20 lines and then "23 errors", "the first 20 shown, 3 more
  // not".
  for (size_t i = 0; i < faults.size() && i < kMaxErrorsShown; ++i) {
    const SourceError& e = faults[i];
    err << e.file() << ":" << e.line() << ":" << e.column() << ": error: " << e.reason() << "\n";
  }
  // A single fault needs no count; from here on the list is not empty and front() may be used.
  if (faults.size() <= 1) return;
  err << "mkdoc: " << faults.size() << " errors in " << faults.front().file();
  if (faults.size() > kMaxErrorsShown)
    err << ", the first " << kMaxErrorsShown << " shown, " << faults.size() - kMaxErrorsShown
        << " more not";
  err << "; nothing written\n";
}

// Carries out one parsed command. Each case returns kExitOk after its output is written and
// reports every failure by an exception. The Arguments must come from Parse without help or
// version set, since command is followed unchecked.
int Run(const Arguments& a, const Console& io) {
  const std::string input = InputName(a.input);
  switch (a.command->command) {
    case Command::kEncode: {
      WriteBinary(a, io, EncodeSource(a, io.in, io.err), DefaultFileMode());
      return kExitOk;
    }
    case Command::kBuild: {
      const std::vector<uint8_t> document = EncodeSource(a, io.in, io.err);
      // The document was just encoded here, so a problem is a fault of mkdoc and not of the user's
      // file; --force does not override it.
      const auto problems = AttachProblems(viewer::Document(document));
      if (!problems.empty())
        throw Error("internal error: the encoded document fails its checks: " +
                    JoinProblems(problems));
      a.dos ? AttachDos(document, a, io) : Attach(document, a, io);
      return kExitOk;
    }
    case Command::kAttach: {
      const std::vector<uint8_t> document = ReadInput(a.input, io.in);
      // A damaged attachment counts as well. Neither this refusal nor the next one yields to
      // --force: a program or a source is the wrong kind of file, not a faulty document.
      if (viewer::ReadAttachment(document).kind != viewer::Attachment::Kind::kNone) {
        throw Error(input +
                    " is a program with a document attached, not a document; "
                    "take its document out with mkdoc extract");
      }
      if (const std::string what = NoDocument(document); !what.empty()) throw Error(input + what);
      std::vector<std::string> problems = AttachProblems(viewer::Document(document));
      // These problems join the others in one list, so a single message names them all. In build,
      // --force goes to the parser instead, through SourceOptions.
      for (std::string& p : HeaderControlProblems(viewer::Document(document)))
        problems.push_back(std::move(p));
      if (!problems.empty()) {
        // The problems still appear with --force, as a warning on standard error before the
        // program is written.
        if (!a.force) {
          throw Error(input + " is no document the viewer can rely on: " + JoinProblems(problems) +
                      " (--force attaches it anyway)");
        }
        io.err << "mkdoc: warning: attaching " << input << " anyway: " << JoinProblems(problems)
               << "\n";
      }
      a.dos ? AttachDos(document, a, io) : Attach(document, a, io);
      return kExitOk;
    }
    case Command::kExtract: {
      const std::vector<uint8_t> file = ReadInput(a.input, io.in);
      const viewer::Attachment attached = viewer::ReadAttachment(file);
      if (attached.kind == viewer::Attachment::Kind::kDamaged) throw Error(input + ": " + kDamaged);
      // The attached bytes are written as they lie in the file, without the trailer.
      if (attached.kind == viewer::Attachment::Kind::kWhole) {
        WriteBinary(a, io, attached.document, DefaultFileMode());
        return kExitOk;
      }
      // A DOS program carries its document behind its segment.
      const DocumentSource d = LocateDocument(file);
      // LocateDocument falls back to the whole file when it finds nothing; without this test
      // extract would write the program itself as a document.
      if (!d.attached)
        throw Error(input + " carries no attached document (it does not end with a trailer)");
      WriteBinary(a, io, d.bytes, DefaultFileMode());
      return kExitOk;
    }
    case Command::kText: {
      const std::vector<uint8_t> file = ReadInput(a.input, io.in);
      const DocumentSource d = ReadableDocument(input, file);
      const viewer::Document doc(d.bytes);
      const Structure s = CheckStructure(doc);
      // A fault in the structure does not stop the command: the warning goes to standard error,
      // apart from the text, and the text is still written.
      if (!s.ok) io.err << "mkdoc: warning: " << input << ": " << s.problem << "\n";
      const uint8_t mode = a.raw ? viewer::kModeRaw : viewer::kModeWriteOut;
      // A terminal gets glyphs, never the document's bytes. The text goes
      // out as it is decoded, never whole in memory.
      if (ToStandardOutput(a)) {
        // The stream is tested after each piece, so a reader that has gone away ends the work at
        // once and not after the whole document.
        StreamPlainText(doc, mode, a.utf8 || io.out_is_terminal,
                        [&](std::span<const uint8_t> piece) {
                          io.out.write(reinterpret_cast<const char*>(piece.data()),
                                       static_cast<std::streamsize>(piece.size()));
                          if (!io.out) throw Error("cannot write to standard output");
                        });
        // Nothing more to write: the empty span has the stream flushed and checked a last time.
        WriteStandardOutput(io.out, {});
        return kExitOk;
      }
      // Opened only after the document has been found and measured, so an input that is no
      // document leaves the output alone.
      OutputFile out(*a.output, DefaultFileMode());
      StreamPlainText(doc, mode, a.utf8 || out.IsTerminal(),
                      [&](std::span<const uint8_t> piece) { out.Append(piece); });
      // Finish comes after the last piece; if decoding or writing throws, it is not reached.
      out.Finish();
      return kExitOk;
    }
    case Command::kInfo: {
      const std::vector<uint8_t> file = ReadInput(a.input, io.in);
      const DocumentSource d = ReadableDocument(input, file);
      const bool dos = d.attached && file.size() >= 2 && file[0] == 'M' && file[1] == 'Z';
      const std::string what =
          dos ? "DOS program: " + input + ", document laid out at byte " +
                    std::to_string(d.offset) +
                    " behind the viewer's segment; the end of image counts from the PSP"
          : d.attached
              ? "program: " + input + ", document attached at byte " + std::to_string(d.offset) +
                    "\nthe document follows the program's image: strip removes it, so strip first, "
                    "then attach\nviewer: " +
                    (CarriesDebugInfo(file) ? "with symbols or debug information" : "stripped")
              : "document: " + input;
      // The description goes in front of the document's own figures and says where the document
      // was found; the offset is counted from the start of the file.
      io.out << FormatInfo(viewer::Document(d.bytes), what);
      io.out.flush();
      // Looked at after the flush, so that a report that could not be written does not end with
      // status 0.
      if (!io.out) throw Error("cannot write to standard output");
      return kExitOk;
    }
  }
  // Each case above returns or throws; this is for a value outside the enumeration and gives the
  // function a result on every path.
  return kExitFailure;
}

}  // namespace

// Works in two stages with different exit statuses: a wrong command line ends with kExitUsage
// before any input is read, and a failure of the command itself with kExitFailure. Help and
// version are answered between the two.
int RunMkdoc(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err, bool out_is_terminal) {
  Arguments a;
  try {
    a = Parse(args);
    // command is null only when help or version was given in place of one. The value chosen then
    // is not acted on, as the condition below tests those two flags first.
    const Command c = a.command != nullptr ? a.command->command : Command::kInfo;
    // Text and info are left out because they write readable text. For the others the refusal
    // comes here, before a long input is read or a source encoded for nothing.
    if (!a.help && !a.version && c != Command::kText && c != Command::kInfo &&
        ToStandardOutput(a) && out_is_terminal) {
      throw UsageError(
          std::string(a.command->name) +
          " writes document or program bytes, which a terminal cannot show; name a file with -o");
    }
  } catch (const UsageError& e) {
    err << "mkdoc: " << e.what() << "\n" << kUsage;
    return kExitUsage;
  }
  if (a.help) {
    out << kUsage << kHelp;
    return kExitOk;
  }
  if (a.version) {
    out << toolbox::VersionText("mkdoc");
    return kExitOk;
  }
  try {
    return Run(a, Console{in, out, err, out_is_terminal});
  } catch (const SourceErrors& e) {
    // The two source handlers stand ahead of the general one because their faults carry a file,
    // line and column, which what() alone would not set out in the compiler's form.
    ReportFaults(e.all(), err);
  } catch (const SourceError& e) {
    ReportFaults({e}, err);
  } catch (const std::exception& e) {
    // Takes the remaining errors. DamagedAttachment has no base class and would pass by this
    // handler, which is why ReadableDocument turns it into an Error with the file's name.
    err << "mkdoc: " << e.what() << "\n";
  }
  return kExitFailure;
}

int RunMkdoc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // An empty standard input, so "-" reads zero bytes. The output counts as no terminal, and binary
  // results may go to `out`.
  std::istringstream none;
  return RunMkdoc(args, none, out, err, false);
}

}  // namespace mkdoc
