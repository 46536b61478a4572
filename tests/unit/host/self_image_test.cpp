/*
 * Checks reading from the running program's own executable and from parts of other files.
 * ReadOnlyFile reads at given offsets and throws ReadError when it cannot deliver. FileWindow
 * serves a stretch of such a file piece by piece, with positions counted from the start of the
 * stretch.
 */
#include "platform/host/self_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace host {
namespace {

TEST(SelfImage, IsThisProgramsExecutable) {
  const ReadOnlyFile& image = SelfImage();
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
  ASSERT_EQ(image.Size(), static_cast<uint64_t>(st.st_size));
  ASSERT_GE(image.Size(), 4u);
  uint8_t magic[4];
  image.ReadAt(0, magic);
  // The literal is split because a hex escape takes in every hex digit that follows, and the E of
  // ELF is one.
  EXPECT_EQ(std::memcmp(magic,
                        "\x7f"
                        "ELF",
                        4),
            0);
  EXPECT_EQ(&SelfImage(), &image);  // opened once
}

class ReadOnlyFileTest : public test::ScratchDir {};

TEST_F(ReadOnlyFileTest, ReadsAtOffsetsAndReportsFailuresByName) {
  std::ofstream(Path("doc")) << "some bytes";
  const ReadOnlyFile f(Path("doc"));
  EXPECT_EQ(f.Size(), 10u);
  char got[5];
  f.ReadAt(5, std::span<uint8_t>(reinterpret_cast<uint8_t*>(got), 5));
  EXPECT_EQ(std::string(got, 5), "bytes");
  uint8_t past[4];
  try {
    // Bytes 8 to 11 are asked for, but the file has 10: a partial read is an error, not a short
    // result.
    f.ReadAt(8, past);
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_NE(std::string(e.what()).find("ends early"), std::string::npos) << e.what();
  }
  try {
    ReadOnlyFile missing(Path("missing"));
    FAIL() << "no error";
  } catch (const ReadError& e) {
    EXPECT_NE(std::string(e.what()).find(Path("missing")), std::string::npos) << e.what();
  }
  // On Linux, opening a directory for reading succeeds, so the refusal needs a check of its own.
  EXPECT_THROW(ReadOnlyFile{dir_}, ReadError);  // a directory
}

// A window over a stretch of a file: each Fetch reads one window that holds
// the byte asked for, a little look-behind before it, within the stretch.
TEST_F(ReadOnlyFileTest, WindowReadsTheStretchAWindowAtATime) {
  std::vector<uint8_t> bytes(300000);
  // The term i / 251 shifts the pattern, which would otherwise repeat every 256 bytes and hide a
  // read from a wrong offset.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  std::ofstream(Path("image"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const ReadOnlyFile f(Path("image"));
  const uint64_t offset = 1000;
  const uint64_t length = 250000;
  FileWindow w(f, offset, length);
  EXPECT_EQ(w.Size(), length);
  for (uint32_t at : {0u, 1u, 255u, 256u, 70000u, 249999u}) {
    SCOPED_TRACE(at);
    const pc::Stretch s = w.Fetch(at);
    ASSERT_LE(s.begin, at);
    ASSERT_LT(at - s.begin, s.bytes.size());
    // More look-behind is allowed only for a window that ends with the stretch, as near position
    // 249999.
    EXPECT_TRUE(at - s.begin <= FileWindow::kLookBehind || s.begin + s.bytes.size() == length);
    EXPECT_LE(s.bytes.size(), FileWindow::kWindow);
    EXPECT_LE(s.begin + s.bytes.size(), length);
    EXPECT_EQ(std::memcmp(s.bytes.data(), bytes.data() + offset + s.begin, s.bytes.size()), 0);
  }
  EXPECT_EQ(w.Reads(), 6u);
  EXPECT_TRUE(w.Fetch(static_cast<uint32_t>(length)).bytes.empty());
  EXPECT_THROW(FileWindow(f, 299999, 2), ReadError);  // past the file's end
  // Even an empty stretch must not start beyond the 300000 bytes of the file.
  EXPECT_THROW(FileWindow(f, 300001, 0), ReadError);
}

}  // namespace
}  // namespace host
