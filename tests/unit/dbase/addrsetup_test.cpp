#include "addrsetup/addrsetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace rt = host::rt;
using test::Bytes;
using test::ReadFile;
using test::RunInFolder;

const std::string kProgram = ADDRSETUP_PROGRAM;

// ADRESSE.DBF dated with the host's day, now.
Bytes AdresseToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return test::AdresseDbf(static_cast<uint8_t>(tm.tm_year), static_cast<uint8_t>(tm.tm_mon + 1),
                          static_cast<uint8_t>(tm.tm_mday));
}

class AddrSetupProgramTest : public test::TempDirTest {};

TEST_F(AddrSetupProgramTest, CreatesTheAddressTableByteForByte) {
  const Bytes before = AdresseToday();
  test::ProgramRun run = RunInFolder(kProgram, Dir());
  const Bytes after = AdresseToday();  // the day may turn during the run
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"ADRESSE.DBF"});
  auto file = ReadFile("ADRESSE.DBF");
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 386u);
  EXPECT_TRUE(*file == before || *file == after);

  // A second run leaves it as it is.
  test::ProgramRun again = RunInFolder(kProgram, Dir());
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.output, "");
  EXPECT_EQ(ReadFile("ADRESSE.DBF"), file);
}

// An existing file of that name, whatever it holds and in whatever case
// its name is, stays untouched.
TEST_F(AddrSetupProgramTest, LeavesAnExistingFileAlone) {
  struct Case {
    const char* name;
    Bytes content;
    mode_t mode;
  };
  const Case cases[] = {
      {"ADRESSE.DBF", test::BytesOf("kein dBASE"), 0644},
      {"ADRESSE.DBF", {}, 0644},
      {"ADRESSE.DBF", Bytes(5000, 0x1A), 0444},
      {"adresse.dbf", test::BytesOf("klein"), 0644},
      {"Adresse.Dbf", test::BytesOf("gemischt"), 0400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(c.name, c.content, c.mode);
    test::ProgramRun run = RunInFolder(kProgram, Dir());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(test::ListDir(), std::vector<std::string>{c.name});
    EXPECT_EQ(ReadFile(c.name), c.content);
    struct stat st;
    ASSERT_EQ(::stat(c.name, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    ASSERT_EQ(::unlink(c.name), 0);
  }
}

// Entries that are no regular file but no directory either count as
// system files: they exist, and are left alone.
TEST_F(AddrSetupProgramTest, LeavesSystemLikeEntriesAlone) {
  ASSERT_EQ(::mkfifo("ADRESSE.DBF", 0644), 0);
  test::ProgramRun run = RunInFolder(kProgram, Dir());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  struct stat st;
  ASSERT_EQ(::lstat("ADRESSE.DBF", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(::unlink("ADRESSE.DBF"), 0);

  ASSERT_EQ(::symlink("NIRGENDS.DBF", "adresse.dbf"), 0);  // leads nowhere
  run = RunInFolder(kProgram, Dir());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"adresse.dbf"});
}

TEST_F(AddrSetupProgramTest, DirectoryOfThatNameIsNoFile) {
  test::MakeDir("ADRESSE.DBF");
  test::ProgramRun run = RunInFolder(kProgram, Dir());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"ADRESSE.DBF"});
  EXPECT_TRUE(test::ListDir("ADRESSE.DBF").empty());
}

// The program run in-process, on the test date and with faults.
class AddrSetupRunTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    blocks_before_ = rt::LiveBlocks();
  }
  size_t blocks_before_ = 0;
};

TEST_F(AddrSetupRunTest, CreatesTheTableAndReleasesEverything) {
  EXPECT_EQ(addrsetup::Run(), 0);
  EXPECT_EQ(ReadFile("ADRESSE.DBF"), test::AdresseDbf(124, 3, 15));
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
  EXPECT_EQ(rt::OpenFiles(), 0);
}

// A failed write after the creation: the table is open, so it is closed,
// and the incomplete file stays.
TEST_F(AddrSetupRunTest, FullDiskLeavesTheIncompleteFileClosed) {
  faults_.short_write[4] = 10;  // the header and 2 descriptors fit, then 10 bytes
  UseFaults();
  EXPECT_EQ(addrsetup::Run(), 0);
  EXPECT_EQ(faults_.writes, 13);  // every write was still made
  EXPECT_EQ(rt::OpenFiles(), 0);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
  const Bytes full = test::AdresseDbf(124, 3, 15);
  Bytes want(full.begin(), full.begin() + 32 * 3 + 10);
  // What came after the short write went on behind it.
  want.insert(want.end(), full.begin() + 32 * 4, full.end());
  EXPECT_EQ(ReadFile("ADRESSE.DBF"), want);
}

// A failed creation: nothing open, nothing to close, nothing left behind.
TEST_F(AddrSetupRunTest, FailedCreationEndsQuietly) {
  faults_.create[1] = 150;  // write-protected disk
  UseFaults();
  EXPECT_EQ(addrsetup::Run(), 0);
  EXPECT_TRUE(test::ListDir().empty());
  EXPECT_EQ(rt::OpenFiles(), 0);
  EXPECT_EQ(rt::LiveBlocks(), blocks_before_);
}

TEST_F(AddrSetupRunTest, SetFeldStoresTheFieldAndCutsTheName) {
  dbase::DbStruktur d;
  std::memset(&d, 0xA5, sizeof d);
  addrsetup::Db = &d;
  addrsetup::SetFeld("EINSEHRLANGERNAME", 'N', 12, 3, 50);
  addrsetup::Db = nullptr;
  EXPECT_EQ(d.Feld[50].Name.View(), "EINSEHRLAN");
  EXPECT_EQ(d.Feld[50].Typ, 'N');
  EXPECT_EQ(d.Feld[50].Size, 12);
  EXPECT_EQ(d.Feld[50].NK, 3);
  EXPECT_EQ(d.Feld[50].Off, 0xA5A5);  // left alone
}

using AddrSetupDeathTest = AddrSetupRunTest;

TEST_F(AddrSetupDeathTest, HeapOutOfMemoryIsRuntimeError203) {
  struct Case {
    int alloc;
    const char* line;
    size_t file_size;  // what was written before the failure; 0: no file
  };
  const Case cases[] = {
      {1, "Runtime error 203 at 0000:0001.\n", 0},    // the descriptor
      {2, "Runtime error 203 at 0001:0001.\n", 384},  // the record buffer, inside DbCreate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alloc);
    faults_.Reset();
    faults_.alloc.insert(c.alloc);
    UseFaults();
    EXPECT_EXIT(
        {
          std::freopen("stdout.txt", "w", stdout);
          addrsetup::Run();
        },
        ::testing::ExitedWithCode(203), "");
    auto out = ReadFile("stdout.txt");
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), c.line);
    ASSERT_EQ(::unlink("stdout.txt"), 0);
    auto file = ReadFile("ADRESSE.DBF");
    EXPECT_EQ(file ? file->size() : 0u, c.file_size);
    ::unlink("ADRESSE.DBF");
  }
}

}  // namespace
