#include "tools/mkdoc/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mkdoc_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/mkdoc/files.h"
#include "tools/mkexe/mz.h"
#include "viewer/attachment.h"
#include "viewer/viewer.h"

namespace mkdoc {
namespace {

using mkdoc_test::B;
using mkdoc_test::Bytes;
using mkdoc_test::Cat;
using mkdoc_test::operator+;

// What one run leaves behind. Both streams are kept whole, so a test can also check that the
// stream it does not expect stayed empty.
struct Result {
  int code;
  std::string out, err;
};

// GoogleTest makes a new fixture for each test, so names such as "x", "p" and "prog" can be used
// again from test to test. Within one test they persist, which is why loops remove them between
// cases.
class CliTest : public ::testing::Test {
 protected:
  // The source covers what the output tests look for: "~#I" and "~07" at the start of a line,
  // which text drops unless --raw is given, and a no-break space, two bytes in UTF-8 and the
  // single byte 0xFF in a document.
  void SetUp() override {
    viewer_ = Path("viewer");
    // A stand-in for the viewer: an ELF header's magic and the viewer's mark.
    Put("viewer", Cat({B("\x7F"
                         "ELF"),
                       Bytes(12, 0), B(viewer::kProgramMark), B("\n")}));
    Put("doc.txt", B("title: Test\n---\n~#IEins\nZwei   \u00A0Drei        .\n~07Vier\n"));
  }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }
  void Put(const std::string& name, const Bytes& b) { WriteFile(Path(name), b, 0644); }
  Bytes Get(const std::string& name) const { return ReadFile(Path(name)); }

  // For commands that name their files: this overload of RunMkdoc gets no input stream and no word
  // about a terminal.
  Result Run(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = RunMkdoc(args, out, err);
    return {code, out.str(), err.str()};
  }

  // Feeds "-" from a string. A string stream is never a terminal, so the caller says through
  // out_is_terminal which rules for standard output are to apply.
  Result RunWithInput(std::vector<std::string> args, const std::string& input,
                      bool out_is_terminal = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = RunMkdoc(args, in, out, err, out_is_terminal);
    return {code, out.str(), err.str()};
  }

  test::TempDir tmp_{"mkdoc_cli"};
  // Refers into tmp_ and must stay declared after it, since members are initialized in the order
  // of their declaration.
  const std::string& dir_ = tmp_.path();
  std::string viewer_;
};

// The names here do not go through Path, so the cases do not rely on files being there. Expecting
// kExitUsage and not kExitFailure also means that the arguments are judged before a file is
// opened.
TEST_F(CliTest, UsageMistakesExitWith2AndShowTheUsage) {
  // Some cases differ from a valid call by one detail: "--v" begins both --version and --viewer,
  // --viewer means nothing to encode, and attach, unlike encode, needs -o.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"encode"},
      {"encode", "doc.txt", "-o"},
      {"encode", "doc.txt", "--output"},
      {"encode", "doc.txt", "--output="},
      {"encode", "doc.txt", "-x"},
      {"encode", "doc.txt", "--v=x"},
      {"encode", ""},
      {"text", "d", "--raw=yes"},
      {"encode", "a", "b", "-o", "x"},
      {"encode", "a", "-o", "x", "-o", "y"},
      {"encode", "a", "-o", "x", "--bogus"},
      {"encode", "a", "-o", "x", "--viewer", "v"},
      {"attach", "d", "-o", "p", "--viewer"},
      {"attach", "d", "-o", "p", "--viewer="},
      {"extract", "p", "--force"},
      {"info", "d", "--raw"},
      {"info", "d", "--utf8"},
      {"info", "d", "-o", "x"},
      {"attach", "d"},
      {"info"},
  };
  for (const auto& args : cases) {
    const Result r = Run(args);
    std::string shown;
    for (const auto& a : args) shown += " " + a;
    EXPECT_EQ(r.code, kExitUsage) << shown;
    // rfind with start position 0 can match only at the beginning, so this asks whether the text
    // starts with the prefix. The other tests use the same idiom.
    EXPECT_EQ(r.err.rfind("mkdoc: ", 0), 0u) << shown;
    EXPECT_NE(r.err.find("usage: mkdoc encode SOURCE"), std::string::npos) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
}

TEST_F(CliTest, HelpGoesToStandardOutput) {
  // In the last case text lacks its document, which alone would be a usage mistake; --help wins
  // over it and the exit code stays kExitOk.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"text", "--help"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_NE(r.out.find("usage: mkdoc"), std::string::npos);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, VersionGoesToStandardOutput) {
  // As with --help, the option wins over the missing argument of encode.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"encode", "--version"}}) {
    const Result r = Run(args);
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.out.rfind("mkdoc (Zirkomat toolbox) ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, OutputOptionTakesEveryUsualForm) {
  // The form with a separate -o argument gives the reference; the other spellings must produce the
  // same bytes.
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("want.bin")}).code, kExitOk);
  const Bytes want = Get("want.bin");
  // "--out" shows that a long option may be shortened, and the last two cases that options may
  // come before the argument, with or without "--".
  const std::vector<std::vector<std::string>> cases = {
      {"encode", Path("doc.txt"), "-o" + Path("x")},
      {"encode", Path("doc.txt"), "--output=" + Path("x")},
      {"encode", Path("doc.txt"), "--output", Path("x")},
      {"encode", Path("doc.txt"), "--out", Path("x")},
      {"encode", "-o", Path("x"), Path("doc.txt")},
      {"encode", "-o", Path("x"), "--", Path("doc.txt")},
  };
  for (const auto& args : cases) {
    // The cases share one output name, so without this a form that wrote nothing would be compared
    // with the file of the case before.
    std::filesystem::remove(Path("x"));
    const Result r = Run(args);
    EXPECT_EQ(r.code, kExitOk) << args[1] << " " << args[2] << ": " << r.err;
    EXPECT_EQ(Get("x"), want) << args[1] << " " << args[2];
  }
  // After "--" a name that begins with "-" is the argument.
  Put("-doc.txt", Get("doc.txt"));
  // The name begins with "-" only when it is given without a directory, so the run has to happen
  // inside the temporary directory. The old directory is set again before the first check.
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  const Result r = Run({"encode", "-o", "x", "--", "-doc.txt"});
  std::filesystem::current_path(cwd);
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(Get("x"), want);
}

TEST_F(CliTest, DashIsStandardInputAndStandardOutput) {
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  const Bytes doc = Get("doc.bin");
  const Bytes source = Get("doc.txt");
  const std::string source_text(source.begin(), source.end());
  // For encode, leaving out -o and giving "-o -" mean the same thing: the document goes to
  // standard output.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"encode", "-"}, {"encode", "-", "-o", "-"}}) {
    const Result r = RunWithInput(args, source_text);
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(B(r.out), doc);
  }
  // Built from iterators, so the string takes its length from the document and a zero byte in it
  // does not end the input early.
  const Result text = RunWithInput({"text", "-"}, std::string(doc.begin(), doc.end()));
  // Away from a terminal the text keeps its code page 437 bytes and CR LF line ends. The literal
  // is split after \xFF because a hex escape takes in all hex digits that follow, and the "D" of
  // "Drei" is one.
  EXPECT_EQ(text.out,
            "Eins\r\nZwei   \xFF"
            "Drei        .\r\nVier\r\n");
  const Result bad = RunWithInput({"encode", "-"}, "a\n\x01\n");
  EXPECT_EQ(bad.code, kExitFailure);
  EXPECT_EQ(bad.err.rfind("<stdin>:2:1: error: ", 0), 0u) << bad.err;
  const Result none = RunWithInput({"extract", "-"}, "kein Programm");
  EXPECT_EQ(none.code, kExitFailure);
  EXPECT_EQ(none.err.rfind("mkdoc: standard input carries no attached document", 0), 0u)
      << none.err;

  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  const Result extracted = Run({"extract", Path("prog")});
  EXPECT_EQ(extracted.code, kExitOk);
  EXPECT_EQ(B(extracted.out), doc);
}

TEST_F(CliTest, ATerminalGetsTextInUtf8AndNeverDocumentBytes) {
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  const Bytes doc = Get("doc.bin");
  const std::string doc_text(doc.begin(), doc.end());
  const std::string utf8 = "Eins\nZwei   \u00A0Drei        .\nVier\n";
  // The same document in three forms: on a terminal UTF-8 with LF comes without being asked for,
  // in a pipe --utf8 asks for it, and --raw, here together with --utf8 and a file, also keeps the
  // marks at the start of the lines.
  Result r = RunWithInput({"text", "-"}, doc_text, true);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, utf8);
  r = RunWithInput({"text", "-", "--utf8"}, doc_text, false);
  EXPECT_EQ(r.out, utf8);
  ASSERT_EQ(Run({"text", Path("doc.bin"), "--utf8", "--raw", "-o", Path("raw.txt")}).code, kExitOk);
  EXPECT_EQ(Get("raw.txt"), B("~#IEins\nZwei   \u00A0Drei        .\n~07Vier\n"));

  // These commands would put binary data on the terminal. That counts as a usage mistake, whether
  // standard output is the default or is named by "-o -", and not a byte of output may come first.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"encode", Path("doc.txt")},
           {"extract", Path("doc.bin")},
           {"encode", Path("doc.txt"), "-o", "-"},
           {"build", Path("doc.txt"), "-o", "-", "--viewer", viewer_}}) {
    r = RunWithInput(args, "", true);
    EXPECT_EQ(r.code, kExitUsage) << args[0];
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << args[0];
  }
}

TEST_F(CliTest, BuildEqualsEncodeThenAttachAndExtractGivesTheDocumentBack) {
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  ASSERT_EQ(Run({"attach", Path("doc.bin"), "-o", Path("prog2"), "--viewer=" + viewer_}).code,
            kExitOk);
  const Bytes doc = Get("doc.bin");
  const Bytes program = Get("prog");
  const auto trailer = viewer::MakeTrailer(doc);
  // A program is the viewer, the document and the trailer, one directly after the other. The
  // trailer is computed here from the document alone, so the test depends on neither build nor
  // attach for the expected bytes.
  EXPECT_EQ(program, Get("viewer") + doc + Bytes(trailer.begin(), trailer.end()));
  EXPECT_EQ(Get("prog2"), program);

  struct stat st {};
  ASSERT_EQ(::stat(Path("prog").c_str(), &st), 0);
  // The mask 07777 drops the file type and keeps the permission bits along with setuid, setgid and
  // sticky, so an unwanted special bit would show up as well.
  EXPECT_EQ(st.st_mode & 07777, DefaultProgramMode());

  ASSERT_EQ(Run({"extract", Path("prog"), "-o", Path("back.bin")}).code, kExitOk);
  EXPECT_EQ(Get("back.bin"), doc);
}

TEST_F(CliTest, NewFilesTakeTheUmaskAndReplacedFilesKeepTheirMode) {
  // A fixed umask makes the octal modes below independent of the environment: 0777 without 027 is
  // 0750 for a program, and 0666 without 027 is 0640 for other files.
  const mode_t old_umask = ::umask(027);
  // The check inside is EXPECT and not ASSERT because ASSERT leaves its function with a plain
  // return, which a lambda that returns a value does not allow.
  const auto mode = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(Path(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  EXPECT_EQ(mode("prog"), 0750u);
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  EXPECT_EQ(mode("doc.bin"), 0640u);
  ASSERT_EQ(Run({"text", Path("doc.bin"), "-o", Path("doc.out")}).code, kExitOk);
  EXPECT_EQ(mode("doc.out"), 0640u);

  // Replaced: the old permission bits, setuid, setgid and sticky not.
  ASSERT_EQ(::chmod(Path("prog").c_str(), 06711), 0);
  // The modes are chosen so that none equals what the umask would give a new file: 0711 against
  // 0750, 0604 and 0600 against 0640. A replaced file that was treated as new would therefore be
  // noticed.
  ASSERT_EQ(::chmod(Path("doc.bin").c_str(), 01604), 0);
  ASSERT_EQ(::chmod(Path("doc.out").c_str(), 0600), 0);
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  ASSERT_EQ(Run({"text", Path("doc.bin"), "-o", Path("doc.out")}).code, kExitOk);
  EXPECT_EQ(mode("prog"), 0711u);
  EXPECT_EQ(mode("doc.bin"), 0604u);
  EXPECT_EQ(mode("doc.out"), 0600u);
  ::umask(old_umask);
}

TEST_F(CliTest, DosAttachLaysTheDocumentOutBehindTheViewersSegment) {
  // A DOS viewer: 0x123 bytes of code and data, bss and stack up to 0x2005.
  mkexe::Program viewer;
  // The image is shorter than the extent, so attach has to fill the space between 0x123 and the
  // end of the segment before the document can follow. The mark goes in without the zero that ends
  // the literal.
  viewer.image = Bytes(0x123, 0x90);
  std::copy_n(viewer::kProgramMark, sizeof viewer::kProgramMark - 1, viewer.image.begin() + 0x10);
  viewer.extent = 0x2005;
  Put("VIEWER.EXE", mkexe::MakeExe(viewer).file);
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  const Result r = Run(
      {"attach", "--dos", Path("doc.bin"), "-o", Path("DOC.EXE"), "--viewer", Path("VIEWER.EXE")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const Bytes exe = Get("DOC.EXE");
  const mkexe::MzHeader h = mkexe::ReadHeader(exe);
  // The MZ header counts memory beyond the load image in paragraphs of 16 bytes, so 176 stands for
  // 2816 bytes. With minimum and maximum equal, the program asks for exactly that much and not for
  // all free memory.
  EXPECT_EQ(h.min_alloc, 176);
  EXPECT_EQ(h.max_alloc, 176);
  // The stack pointer stays at the viewer's extent and is not rounded up to the paragraph at which
  // the document begins.
  EXPECT_EQ(h.sp, 0x2005);
  // The document from the paragraph after the segment: 32 header bytes,
  // 0x2010 of the program; its end-of-image pointer, counted from the PSP,
  // holds the address of the byte after it; behind it, the trailer with
  // the laid-out document's length and check value.
  Bytes doc = Get("doc.bin");
  ASSERT_EQ(exe.size(), 32 + 0x2010 + doc.size() + viewer::kTrailerSize);
  // 256 is the size of the PSP, which lies in memory before the load image; 0x2010 is 0x2005
  // rounded up to a multiple of 16.
  const uint32_t end = 256 + 0x2010 + static_cast<uint32_t>(doc.size());
  // The pointer is stored as offset, then segment, low byte first, with the offset kept below 16.
  // For a document of 0x1234 bytes the end is 0x100 + 0x2010 + 0x1234 = 0x3344, which gives offset
  // 4 and segment 0x334, so the four bytes are 04 00 34 03.
  doc[0] = static_cast<uint8_t>(end & 0xF), doc[1] = 0;
  doc[2] = static_cast<uint8_t>(end >> 4), doc[3] = static_cast<uint8_t>(end >> 12);
  // This has to follow the change to the first four bytes, since the trailer's check value is
  // taken over the document as it stands in the program.
  const auto trailer = viewer::MakeTrailer(doc);
  EXPECT_EQ(Bytes(exe.begin() + 32 + 0x2010, exe.end()),
            doc + Bytes(trailer.begin(), trailer.end()));
  // build --dos makes the same; extract gives the laid-out document back;
  // attaching to the result replaces its document.
  ASSERT_EQ(
      Run({"build", "--dos", Path("doc.txt"), "-o", Path("B.EXE"), "--viewer", Path("VIEWER.EXE")})
          .code,
      kExitOk);
  EXPECT_EQ(Get("B.EXE"), exe);
  ASSERT_EQ(Run({"extract", Path("DOC.EXE"), "-o", Path("back.bin")}).code, kExitOk);
  EXPECT_EQ(Get("back.bin"), doc);
  // The viewer given here is itself a finished program. Equality with the first result shows that
  // its old document was cut off and the layout computed afresh, not a second document added
  // behind the first.
  ASSERT_EQ(
      Run({"attach", "--dos", Path("doc.bin"), "-o", Path("C.EXE"), "--viewer", Path("DOC.EXE")})
          .code,
      kExitOk);
  EXPECT_EQ(Get("C.EXE"), exe);

  // No DOS viewer, and options that do not go with --dos.
  const Result no_exe =
      Run({"attach", "--dos", Path("doc.bin"), "-o", Path("D.EXE"), "--viewer", viewer_});
  EXPECT_EQ(no_exe.code, kExitFailure);
  EXPECT_NE(no_exe.err.find("is no DOS viewer"), std::string::npos) << no_exe.err;
  EXPECT_FALSE(std::filesystem::exists(Path("D.EXE")));
  EXPECT_EQ(Run({"attach", "--dos", "--keep-debug", Path("doc.bin"), "-o", Path("D.EXE")}).code,
            kExitUsage);
  EXPECT_EQ(Run({"encode", "--dos", Path("doc.txt"), "-o", Path("d.bin")}).code, kExitUsage);
}

TEST_F(CliTest, AttachToAProgramReplacesItsDocument) {
  // MakeFromBytes builds documents straight from their lines, without a source or encode.
  Put("one.bin", testdoc::MakeFromBytes({B("eins")}));
  Put("two.bin", testdoc::MakeFromBytes({B("zwei"), B("drei")}));
  ASSERT_EQ(Run({"attach", Path("one.bin"), "-o", Path("p1"), "--viewer", viewer_}).code, kExitOk);
  const Result r = Run({"attach", Path("two.bin"), "-o", Path("p2"), "--viewer", Path("p1")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // Replacing is a success with a note on standard error: the user is told that the given viewer
  // was already a program with a document.
  EXPECT_NE(r.err.find("already carries a document"), std::string::npos);
  ASSERT_EQ(Run({"attach", Path("two.bin"), "-o", Path("p3"), "--viewer", viewer_}).code, kExitOk);
  // The two documents have different numbers of lines, and p3 starts from the bare viewer.
  // Anything left of the first document in p2 would make the files differ.
  EXPECT_EQ(Get("p2"), Get("p3"));
}

TEST_F(CliTest, AttachRefusesABrokenDocumentUnlessForced) {
  struct Case {
    std::string name;
    Bytes doc;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"short.bin", Bytes(100, 0), "100 bytes long"},
      {"unpadded.bin", testdoc::MakeFromBytes({B("a"), B("b")}, {.padding = 0, .line_count = 2}),
       "only 0 padding lines"},
      {"fewer.bin", testdoc::MakeFromBytes({B("a"), B("b")}, {.padding = 25, .line_count = 40}),
       "ends inside line 28"},
      {"rule3.bin", testdoc::MakeFromBytes({Bytes{'~', 0xFF, 0x04, ' '}}), "rule 3"},
      {"con.bin", testdoc::MakeFromBytes({B("a")}, {.file_name = "con.txt"}),
       "file \"con.txt\" names a DOS device"},
      {"lpt1.bin", testdoc::MakeFromBytes({B("a")}, {.file_name = "LPT1"}),
       "file \"LPT1\" names a DOS device"},
      {"dash.bin", testdoc::MakeFromBytes({B("a")}, {.file_name = "-RF"}),
       "file \"-RF\" begins with \"-\""},
  };
  for (const Case& c : cases) {
    Put(c.name, c.doc);
    // A refusal names both the fault and the way past it, --force, and leaves no output file. With
    // --force the same fault turns into a warning and the program is written.
    const Result refused = Run({"attach", Path(c.name), "-o", Path("p"), "--viewer", viewer_});
    EXPECT_EQ(refused.code, kExitFailure) << c.name;
    EXPECT_NE(refused.err.find(c.message), std::string::npos) << c.name << ": " << refused.err;
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << c.name;
    EXPECT_FALSE(std::filesystem::exists(Path("p"))) << c.name;

    const Result forced =
        Run({"attach", Path(c.name), "-o", Path("p"), "--viewer", viewer_, "--force"});
    EXPECT_EQ(forced.code, kExitOk) << c.name;
    EXPECT_NE(forced.err.find("warning"), std::string::npos) << c.name;
    // Needed for the next case, whose refusal is checked by the absence of this file.
    std::filesystem::remove(Path("p"));
  }
}

TEST_F(CliTest, AttachRefusesAProgramGivenAsDocumentAndAnEmptyViewer) {
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  Result r = Run({"attach", Path("prog"), "-o", Path("p"), "--viewer", viewer_});
  EXPECT_EQ(r.code, kExitFailure);
  // A program given as the document is not attached whole; the message points to extract, which
  // gets the document out of it first.
  EXPECT_NE(r.err.find("mkdoc extract"), std::string::npos) << r.err;

  Put("empty", {});
  r = Run({"build", Path("doc.txt"), "-o", Path("p"), "--viewer", Path("empty")});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.err.find("is empty"), std::string::npos) << r.err;
}

TEST_F(CliTest, TextIsTheWriteOutBytesOfADocumentOrProgram) {
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  const std::string stripped =
      "Eins\r\nZwei   \xFF"
      "Drei        .\r\nVier\r\n";
  const std::string raw =
      "~#IEins\r\nZwei   \xFF"
      "Drei        .\r\n~07Vier\r\n";
  // A document and a program that carries it must give the same text: in the program, the viewer's
  // bytes and the trailer stay out of the output.
  for (const char* file : {"doc.bin", "prog"}) {
    Result r = Run({"text", Path(file)});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_EQ(r.out, stripped) << file;
    r = Run({"text", Path(file), "--raw"});
    EXPECT_EQ(r.out, raw) << file;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliTest, InfoTellsDocumentFromProgram) {
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}).code, kExitOk);
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("prog"), "--viewer", viewer_}).code, kExitOk);
  Result r = Run({"info", Path("doc.bin")});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out.rfind("document: " + Path("doc.bin") + "\n", 0), 0u) << r.out;
  // The line breaks on both sides pin down the whole line, so "lines: 30" would not pass. The
  // count is that of the three source lines, without padding.
  EXPECT_NE(r.out.find("\nlines: 3\n"), std::string::npos) << r.out;
  // The document follows the viewer directly, so its offset in the program equals the size of the
  // viewer file.
  r = Run({"info", Path("prog")});
  EXPECT_EQ(r.out.rfind("program: " + Path("prog") + ", document attached at byte " +
                            std::to_string(Get("viewer").size()) + "\n",
                        0),
            0u)
      << r.out;
}

// Names and paths from a document, a source or the command line reach the
// terminal escaped: a control byte in them acts on nothing.
TEST_F(CliTest, OutsideBytesInMessagesAreEscaped) {
  // ESC "[2J" clears a terminal's screen and 0x07 rings its bell. The next string is what must
  // appear in their place: a visible backslash, an "x" and two hex digits.
  const std::string esc = "\x1B[2J\x07";
  const std::string shown = "\\x1B[2J\\x07";
  Put("src" + esc + ".txt", B("€\n"));
  Put("key.txt", B("title: x\n" + esc + ": y\n---\n"));
  Put("name.bin", testdoc::MakeFromBytes({B("a")}, {.file_name = "A" + esc}));
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of standard error
  };
  // Each case brings the bytes in by another way: a source's path, a header key, a file name
  // stored in a document, a path that cannot be read, one that cannot be written, and the command
  // word itself.
  const std::vector<Case> cases = {
      {{"encode", Path("src" + esc + ".txt"), "-o", Path("x")},
       Path("src" + shown + ".txt") + ":1:1: error: "},
      {{"encode", Path("key.txt"), "-o", Path("x")}, "unknown header key \"" + shown + "\""},
      {{"attach", Path("name.bin"), "-o", Path("x"), "--viewer", viewer_},
       "the file name \"A" + shown + "\""},
      {{"info", Path("none" + esc)}, "cannot read " + Path("none" + shown)},
      {{"encode", Path("doc.txt"), "-o", Path("no" + esc + "/x")},
       "cannot write " + Path("no" + shown + "/x")},
      {{"frobnicate" + esc}, "unknown command \"frobnicate" + shown + "\""},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    // Only failure is asked for, since the cases mix usage mistakes with other failures.
    EXPECT_NE(r.code, kExitOk);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Looks through all of standard error, so a second, unescaped mention elsewhere in the output
    // would be caught too.
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, AViewerThatIsNotThisSystemsIsRefusedUnlessForced) {
  // A well-formed DOS program that lacks the viewer's mark.
  mkexe::Program dos;
  dos.image = Bytes(0x40, 0x90);
  dos.extent = 0x100;
  Put("OTHER.EXE", mkexe::MakeExe(dos).file);
  Put("script", B("#!/bin/sh\necho viewer\n"));
  Put("elf", Cat({B("\x7F"
                    "ELF"),
                  Bytes(60, 0)}));
  struct Case {
    std::string viewer;
    bool dos;
    std::string problem;
  };
  // The kind of file is checked before the mark. OTHER.EXE shows both steps: without --dos it
  // fails as neither ELF nor Windows, because its MZ header leads to no PE header; with --dos the
  // kind fits and the missing mark is the problem.
  const std::vector<Case> cases = {
      {Path("script"), false, " is no ELF or Windows program, as the viewer is"},
      {Path("OTHER.EXE"), false, " is no ELF or Windows program, as the viewer is"},
      {"/bin/sh", false,
       " does not carry the mark of this system's viewer; it is some other program"},
      {Path("elf"), false,
       " does not carry the mark of this system's viewer; it is some other program"},
      {Path("OTHER.EXE"), true,
       " does not carry the mark of this system's viewer; it is some other program"},
      {VIEWER_PROGRAM, true, " is no DOS viewer: it does not begin with \"MZ\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"build",   Path("doc.txt"), "-o",
                                     Path("p"), "--viewer",      c.viewer};
    if (c.dos) args.push_back("--dos");
    Result r = Run(args);
    EXPECT_EQ(r.code, kExitFailure) << c.viewer;
    // Compares the whole of standard error, so a refusal consists of this one line, without the
    // usage text.
    EXPECT_EQ(r.err, "mkdoc: " + c.viewer + c.problem + " (--force attaches to it anyway)\n")
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("p"))) << c.viewer;
    if (c.viewer == VIEWER_PROGRAM) continue;  // no DOS program, forced or not
    args.push_back("--force");
    r = Run(args);
    EXPECT_EQ(r.code, kExitOk) << c.viewer << r.err;
    EXPECT_NE(r.err.find("mkdoc: warning: " + c.viewer + c.problem), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(Path("p"))) << c.viewer;
    std::filesystem::remove(Path("p"));
  }
  // The build's viewer carries the mark.
  EXPECT_EQ(Run({"build", Path("doc.txt"), "-o", Path("p"), "--viewer", VIEWER_PROGRAM}).code,
            kExitOk);
  // So does a Windows viewer: an MZ header that leads to a PE header.
  Bytes pe(0x44, 0);
  // The four bytes at 0x3C of an MZ header give the offset of the PE header, low byte first. Here
  // that is 0x40, where the signature takes up the last 4 of the 0x44 bytes.
  pe[0] = 'M', pe[1] = 'Z', pe[0x3C] = 0x40;
  // The count is given because the signature contains zeros, at which a copy by string length
  // would stop.
  std::copy_n("PE\0\0", 4, pe.begin() + 0x40);
  Put("VIEWER.EXE", Cat({pe, B(viewer::kProgramMark)}));
  EXPECT_EQ(Run({"build", Path("doc.txt"), "-o", Path("w"), "--viewer", Path("VIEWER.EXE")}).code,
            kExitOk);
  // The same file without the mark: the right kind of program alone is not enough.
  Put("VIEWER.EXE", pe);
  EXPECT_EQ(Run({"build", Path("doc.txt"), "-o", Path("w"), "--viewer", Path("VIEWER.EXE")}).code,
            kExitFailure);
}

TEST_F(CliTest, WhatIsNoDocumentIsSaidForWhatItIs) {
  // The build's viewer: an ELF program without a document.
  const std::string elf = VIEWER_PROGRAM;
  struct Case {
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {elf, "mkdoc: " + elf + " is an ELF program without an attached document, not a document\n"},
      {Path("doc.txt"),
       "mkdoc: " + Path("doc.txt") + ": this is a document source: use mkdoc build or encode\n"},
  };
  for (const Case& c : cases) {
    // The three commands share one message for each wrong file, and --force does not help: it lets
    // a faulty document through, not a file that is something else.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", c.file},
          {"text", c.file},
          {"attach", c.file, "-o", Path("p"), "--viewer", viewer_, "--force"}}) {
      const Result r = Run(args);
      EXPECT_EQ(r.code, kExitFailure) << args[0] << " " << c.file;
      EXPECT_EQ(r.err, c.message) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Path("p")));
}

TEST_F(CliTest, FailuresExitWith1AndSayWhy) {
  // "nicht " takes six columns, so the euro sign, written here as its three UTF-8 bytes, is at
  // 2:7. It has no place in code page 437.
  Put("bad.txt", B("gut\nnicht \xE2\x82\xAC gut\n"));
  Put("short.bin", Bytes{0x70, 'k', 0, 0});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // No case may leave "x" behind, not even where the source is good and only the viewer cannot be
  // read. A missing output directory is an error; it is not created.
  const std::vector<Case> cases = {
      {{"encode", Path("bad.txt"), "-o", Path("x")},
       Path("bad.txt") + ":2:7: error: \"€\" (U+20AC)"},
      {{"encode", Path("missing.txt"), "-o", Path("x")},
       "mkdoc: cannot read " + Path("missing.txt")},
      {{"encode", Path("doc.txt"), "-o", Path("no/such/dir/x")}, "mkdoc: cannot write"},
      {{"extract", Path("doc.txt"), "-o", Path("x")},
       "mkdoc: " + Path("doc.txt") + " carries no attached document"},
      {{"text", Path("short.bin")},
       "mkdoc: " + Path("short.bin") + " is 4 bytes long, too short for a document"},
      {{"info", Path("short.bin")}, "mkdoc: " + Path("short.bin") + " is 4 bytes long"},
      {{"build", Path("doc.txt"), "-o", Path("x"), "--viewer", Path("nothing")},
       "mkdoc: cannot read " + Path("nothing")},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, kExitFailure) << c.args[0];
    EXPECT_EQ(r.err.find(c.message), 0u) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("x"))) << c.args[0];
  }
}

// A PC's BIOS output, which writes the title and the status template,
// acts on BEL, BS, TAB, LF and CR instead of showing them: encode, build and
// attach refuse them there unless --force.
TEST_F(CliTest, TitleAndStatusBytesAPcActsOnAreRefusedUnlessForced) {
  struct Case {
    std::string glyph;  // in the source
    uint8_t byte;
    std::string name;  // in the message
  };
  // Code page 437 shows these control codes as glyphs, so an ordinary character in the source
  // turns into a byte that the BIOS acts on.
  const std::vector<Case> cases = {
      {"•", 0x07, "BEL"}, {"◘", 0x08, "BS"}, {"○", 0x09, "TAB"},
      {"◙", 0x0A, "LF"},  {"♪", 0x0D, "CR"},
  };
  for (const Case& c : cases) {
    for (const std::string field : {"title", "status"}) {
      const std::string what = field + " with " + c.name;
      Put("s.txt", B(field + ": ab" + c.glyph + "\n---\nText\n"));
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"encode", Path("s.txt"), "-o", Path("x")},
            {"build", Path("s.txt"), "-o", Path("x"), "--viewer", viewer_}}) {
        std::filesystem::remove(Path("x"));
        Result r = Run(args);
        EXPECT_EQ(r.code, kExitFailure) << what;
        // The column follows from the field's name: "title" is 5 long, ": " adds 2 and "ab" 2, so
        // the glyph is at column 10, which is 5 + 5; for "status" it is 11.
        EXPECT_EQ(
            r.err.rfind(Path("s.txt") + ":1:" + std::to_string(field.size() + 5) + ": error: ", 0),
            0u)
            << r.err;
        EXPECT_NE(r.err.find("on a PC"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(" + c.name + ", which"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path("x"))) << what;

        std::vector<std::string> forced = args;
        forced.push_back("--force");
        r = Run(forced);
        EXPECT_EQ(r.code, kExitOk) << what << r.err;
        EXPECT_NE(r.err.find(": warning: column " + std::to_string(field.size() + 5)),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(std::filesystem::exists(Path("x"))) << what;
      }
      // The forced document, attached.
      ASSERT_EQ(Run({"encode", Path("s.txt"), "-o", Path("d.bin"), "--force"}).code, kExitOk);
      const Bytes doc = Get("d.bin");
      // "ab" and the glyph: 38 blanks before them in the title's 80 columns.
      const size_t at = field == "title" ? viewer::kOffTitle + 40 : viewer::kOffStatus + 2;
      EXPECT_EQ(doc[at], c.byte) << what;
      std::filesystem::remove(Path("p"));
      // attach sees only the finished document, with no source line to point at, and so has to
      // find the byte in the fields themselves. Having used --force in encode does not carry over
      // to it.
      Result r = Run({"attach", Path("d.bin"), "-o", Path("p"), "--viewer", viewer_});
      EXPECT_EQ(r.code, kExitFailure) << what;
      EXPECT_NE(r.err.find("on a PC"), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(Path("p"))) << what;
      r = Run({"attach", Path("d.bin"), "-o", Path("p"), "--viewer", viewer_, "--force"});
      EXPECT_EQ(r.code, kExitOk) << what << r.err;
      EXPECT_TRUE(std::filesystem::exists(Path("p"))) << what;
    }
  }
}

TEST_F(CliTest, TypographicCharactersTakeTheirStandInsWithAWarningUnlessStrict) {
  Put("de.txt", B("title: „Handbuch“ – Teil 1\n"
                  "---\n"
                  "Das ist „gut“ – oder?\n"
                  "Ohne Ersatz: äöü\n"
                  "… und ‚so‘ weiter — Ende „\n"));
  Result r = Run({"encode", Path("de.txt"), "-o", Path("de.bin")});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::string w = Path("de.txt");
  EXPECT_EQ(r.err,
            w +
                ":1: warning: replaced by code page 437 stand-ins (--strict refuses them): "
                "\"„\" (U+201E) as \"\"\", \"“\" (U+201C) as \"\"\", \"–\" (U+2013) as \"-\"\n" +
                w +
                ":3: warning: replaced by code page 437 stand-ins (--strict refuses them): "
                "\"„\" (U+201E) as \"\"\", \"“\" (U+201C) as \"\"\", \"–\" (U+2013) as \"-\"\n" +
                w +
                ":5: warning: replaced by code page 437 stand-ins (--strict refuses them): "
                "\"…\" (U+2026) as \"...\", \"‚\" (U+201A) as \"'\", \"‘\" (U+2018) as "
                "\"'\", \"—\" (U+2014) as \"-\", \"„\" (U+201E) as \"\"\"\n");
  const viewer::Document doc(Get("de.bin"));
  const auto& title = doc.Header().title;
  // The title is centred after the replacement: 19 bytes leave 61 of the 80 columns, 30 before the
  // text and 31 behind it.
  EXPECT_EQ(std::string(title.begin(), title.end()),
            std::string(30, ' ') + "\"Handbuch\" - Teil 1" + std::string(31, ' '));
  r = Run({"text", Path("de.bin")});
  EXPECT_EQ(r.out,
            "Das ist \"gut\" - oder?\r\nOhne Ersatz: \x84\x94\x81\r\n"
            "... und 'so' weiter - Ende \"\r\n");

  // --strict: each of them an error, nothing written.
  for (const std::string command : {"encode", "build"}) {
    r = command == "encode"
            ? Run({command, Path("de.txt"), "-o", Path("strict"), "--strict"})
            : Run({command, Path("de.txt"), "-o", Path("strict"), "--strict", "--viewer", viewer_});
    EXPECT_EQ(r.code, kExitFailure) << command;
    EXPECT_EQ(r.err.rfind(w + ":1:8: error: \"„\" (U+201E) has no code page 437 byte\n", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("mkdoc: 11 errors in " + w + "; nothing written\n"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("strict")));
  }
  EXPECT_EQ(Run({"text", Path("de.bin"), "--strict"}).code, kExitUsage);
}

TEST_F(CliTest, EveryFaultOfASourceIsReportedAndNothingWritten) {
  // Five faults in line 2, three in lines 4 to 6, and a line that reads
  // but has no encoding (a no-break space at its end).
  Put("bad.txt", B("Gut\n\x01 € \x7F \xFF ♪\nok\nx\x02\n€\ny\xC3\nEnde\u00A0\n"));
  std::string many;
  // More errors than the 20 that are shown, so the summary has to give the full count, 25, and the
  // 5 left out.
  for (int i = 0; i < 25; ++i) many += "€\n";
  Put("many.txt", B(many));
  struct Case {
    std::string file;
    std::vector<std::string> at;  // LINE:COL of each error shown
    std::string summary;
  };
  std::vector<std::string> first20;
  for (int i = 1; i <= 20; ++i) first20.push_back(std::to_string(i) + ":1");
  const std::vector<Case> cases = {
      {"bad.txt",
       {"2:1", "2:3", "2:5", "2:7", "2:9", "4:2", "5:1", "6:2", "7:5"},
       "mkdoc: 9 errors in " + Path("bad.txt") + "; nothing written\n"},
      {"many.txt", first20,
       "mkdoc: 25 errors in " + Path("many.txt") +
           ", the first 20 shown, 5 more not; nothing written\n"},
  };
  // encode and build both start from a source and must report its faults in the same way.
  for (const bool build : {false, true}) {
    for (const Case& c : cases) {
      const Result r = build ? Run({"build", Path(c.file), "-o", Path("x"), "--viewer", viewer_})
                             : Run({"encode", Path(c.file), "-o", Path("x")});
      EXPECT_EQ(r.code, kExitFailure);
      std::istringstream lines(r.err);
      std::vector<std::string> at;
      std::string line, last;
      while (std::getline(lines, line)) {
        const std::string prefix = Path(c.file) + ":";
        // Lines that begin with the file's path are errors and are cut down to LINE:COL. The rest
        // goes into last, which must equal the summary, so a stray extra line fails the test as
        // well.
        if (line.rfind(prefix, 0) == 0) {
          const std::string rest = line.substr(prefix.size());
          at.push_back(rest.substr(0, rest.find(": error: ")));
        } else {
          last += line + "\n";
        }
      }
      EXPECT_EQ(at, c.at) << r.err;
      EXPECT_EQ(last, c.summary) << r.err;
      EXPECT_FALSE(std::filesystem::exists(Path("x")));
    }
  }
}

}  // namespace
}  // namespace mkdoc
