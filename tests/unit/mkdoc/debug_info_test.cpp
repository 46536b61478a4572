/*
 * Checks that a viewer loses its symbols and debug information before a document is put behind it,
 * and that this can be turned off. One test gives CarriesDebugInfo whole, stripped and damaged
 * images; the others run mkdoc commands in a temporary directory and take the resulting programs
 * apart. The viewer of the build is the input throughout and must have been built with symbols.
 * Stripping needs objcopy from the PATH, which one test points elsewhere for two runs.
 */
#include "tools/mkdoc/debug_info.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "mkdoc_test_util.h"
#include "tests/support/temp_dir.h"
#include "tools/mkdoc/attach.h"
#include "tools/mkdoc/cli.h"
#include "tools/mkdoc/error.h"
#include "tools/mkdoc/files.h"

namespace mkdoc {
namespace {

using mkdoc_test::B;
using mkdoc_test::Bytes;

// The build's own viewer, with its symbols and debug information.
const std::string kViewer = VIEWER_PROGRAM;

// Takes the image by value, so the caller's bytes stay as they are. The header is copied out and
// back because a byte buffer need not be aligned for it. The image must hold at least a whole
// Elf64_Ehdr.
Bytes WithSectionTableAt(Bytes image, uint64_t offset) {
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  eh.e_shoff = offset;
  std::memcpy(image.data(), &eh, sizeof eh);
  return image;
}

TEST(DebugInfoTest, ToldFromTheSectionsOfAnElfFile) {
  const Bytes viewer = ReadFile(kViewer);
  const Bytes stripped = StripDebugInfo(viewer, kViewer);
  struct Case {
    const char* what;
    Bytes image;
    bool carries;
  };
  // A damaged file counts as carrying nothing; it must not be read past its end. 40 bytes are less
  // than the 64 of an ELF64 header. In the last case the offset is 2^64 - 9: adding a single
  // 64-byte section header wraps round to 55, which would look like a place inside the file.
  const Case cases[] = {
      {"the built viewer", viewer, true},
      {"the viewer stripped", stripped, false},
      {"a shell script", B("#!/bin/sh\necho viewer\n"), false},
      {"nothing", Bytes{}, false},
      {"an ELF header cut short", Bytes(viewer.begin(), viewer.begin() + 40), false},
      {"the viewer without its section table",
       Bytes(viewer.begin(), viewer.begin() + viewer.size() / 2), false},
      {"a section table past the end", WithSectionTableAt(viewer, viewer.size() + 64), false},
      {"a section table overflowing", WithSectionTableAt(viewer, ~uint64_t{0} - 8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CarriesDebugInfo(c.image), c.carries) << c.what;
  EXPECT_LT(stripped.size(), viewer.size());
  // Being smaller is not enough: the result must still begin as an ELF file.
  EXPECT_EQ(std::memcmp(stripped.data(), ELFMAG, SELFMAG), 0);
}

class AttachStripTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(Path("doc.txt"), B("title: Test\n---\nEins\n"), 0644); }
  std::string Path(const std::string& name) const { return tmp_.Path(name); }

  // Standard output is dropped, and standard error is handed over only to callers that pass a
  // place for it.
  int Run(std::vector<std::string> args, std::string* err = nullptr) {
    std::ostringstream out, errs;
    const int code = RunMkdoc(args, out, errs);
    if (err != nullptr) *err = errs.str();
    return code;
  }

  test::TempDir tmp_{"mkdoc_strip"};
  const std::string& dir_ = tmp_.path();
};

// By default the viewer's copy loses its symbols and debug information;
// --keep-debug attaches it as it is.
TEST_F(AttachStripTest, AttachStripsTheViewerUnlessToldToKeepItsDebugInformation) {
  const Bytes viewer = ReadFile(kViewer);
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("stripped"), "--viewer", kViewer}), kExitOk);
  ASSERT_EQ(
      Run({"build", Path("doc.txt"), "-o", Path("kept"), "--viewer", kViewer, "--keep-debug"}),
      kExitOk);
  ASSERT_EQ(Run({"encode", Path("doc.txt"), "-o", Path("doc.bin")}), kExitOk);
  ASSERT_EQ(Run({"attach", Path("doc.bin"), "-o", Path("attached"), "--viewer", kViewer}), kExitOk);

  const Bytes stripped = ReadFile(Path("stripped"));
  const Bytes kept = ReadFile(Path("kept"));
  // StripDocument returns a view into the program, so the viewer's part is copied to be compared
  // and written as a value of its own.
  const auto image = [](const Bytes& program) {
    const std::span<const uint8_t> viewer_part = StripDocument(program);
    return Bytes(viewer_part.begin(), viewer_part.end());
  };
  EXPECT_FALSE(CarriesDebugInfo(image(stripped)));
  EXPECT_EQ(image(kept), viewer);
  // build must equal encode followed by attach here too, stripping included.
  EXPECT_EQ(ReadFile(Path("attached")), stripped);
  EXPECT_LT(stripped.size(), viewer.size());
  // Only the viewer shrinks; the document behind it keeps its length.
  EXPECT_EQ(LocateDocument(stripped).bytes.size(), LocateDocument(kept).bytes.size());

  // A stripped viewer goes on as it is, objcopy or not.
  WriteFile(Path("viewer"), image(stripped), 0755);
  const char* path = std::getenv("PATH");
  // Copied at once, because the setenv that follows may invalidate the pointer from getenv.
  const std::string saved = path != nullptr ? path : "";
  ::setenv("PATH", dir_.c_str(), 1);
  std::string err;
  // The PATH now names a directory without objcopy. Both runs are made, and the PATH is set back,
  // before the first check. The first needs no objcopy because its viewer is already stripped; the
  // second does and must fail without writing.
  const int again =
      Run({"build", Path("doc.txt"), "-o", Path("again"), "--viewer", Path("viewer")});
  const int missing =
      Run({"build", Path("doc.txt"), "-o", Path("never"), "--viewer", kViewer}, &err);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(again, kExitOk);
  EXPECT_EQ(ReadFile(Path("again")), stripped);
  EXPECT_EQ(missing, kExitFailure);
  EXPECT_NE(err.find("objcopy (GNU binutils) is not there"), std::string::npos) << err;
  EXPECT_NE(err.find("--keep-debug"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(Path("never")));
}

TEST_F(AttachStripTest, KeepDebugGoesWithAttachAndBuildOnly) {
  // doc.txt is a source, which extract, text and info could not use anyway. Expecting kExitUsage
  // means the option is refused before the file matters.
  for (const char* command : {"encode", "extract", "text", "info"}) {
    std::string err;
    EXPECT_EQ(Run({command, Path("doc.txt"), "-o", Path("x"), "--keep-debug"}, &err), kExitUsage)
        << command;
    EXPECT_NE(err.find("--keep-debug"), std::string::npos) << command << ": " << err;
  }
}

TEST_F(AttachStripTest, InfoSaysThatStripRemovesTheDocument) {
  ASSERT_EQ(Run({"build", Path("doc.txt"), "-o", Path("stripped"), "--viewer", kViewer}), kExitOk);
  ASSERT_EQ(
      Run({"build", Path("doc.txt"), "-o", Path("kept"), "--viewer", kViewer, "--keep-debug"}),
      kExitOk);
  for (const auto& [program, viewer_line] :
       {std::pair{"stripped", "viewer: stripped\n"},
        std::pair{"kept", "viewer: with symbols or debug information\n"}}) {
    std::ostringstream out, err;
    // Calls RunMkdoc itself because the fixture's Run does not return standard output.
    ASSERT_EQ(RunMkdoc({"info", Path(program)}, out, err), kExitOk);
    // The advice appears for both programs: strip rewrites an ELF file from its sections and
    // segments, and a document behind them belongs to neither.
    EXPECT_NE(out.str().find("strip removes it, so strip first, then attach\n"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find(viewer_line), std::string::npos) << out.str();
  }
}

}  // namespace
}  // namespace mkdoc
