#include "platform/host/self_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace host {
namespace {

TEST(SelfImage, IsThisProgramsExecutable) {
  std::span<const uint8_t> image = MapSelfImage();
  struct stat st {};
  ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
  ASSERT_EQ(image.size(), static_cast<size_t>(st.st_size));
  ASSERT_GE(image.size(), 4u);
  EXPECT_EQ(std::memcmp(image.data(), "\x7f" "ELF", 4), 0);
  EXPECT_EQ(MapSelfImage().data(), image.data());  // mapped once
}

class MappedFileTest : public terminal_test::ScratchDir {};

TEST_F(MappedFileTest, MapsAFileAndReportsFailuresByName) {
  {
    std::ofstream(Path("doc")) << "bytes";
    MappedFile f(Path("doc"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Bytes().data()), f.Bytes().size()), "bytes");
    MappedFile moved(std::move(f));
    EXPECT_EQ(moved.Bytes().size(), 5u);
    EXPECT_TRUE(f.Bytes().empty());
  }
  {
    std::ofstream(Path("empty")).close();
    EXPECT_TRUE(MappedFile(Path("empty")).Bytes().empty());
  }
  try {
    MappedFile missing(Path("missing"));
    FAIL() << "no error";
  } catch (const MapError& e) {
    EXPECT_NE(std::string(e.what()).find(Path("missing")), std::string::npos) << e.what();
  }
  EXPECT_THROW(MappedFile{dir_}, MapError);  // a directory
}

}  // namespace
}  // namespace host
