/*
 * Checks how DOS names become host paths and how host errors become DOS error codes. The joining
 * and error tests are plain calls, whereas the resolving tests create real files and directories
 * first and pass names relative to them. A resolved path is compared just where the expected error
 * is 0, so the failing rows leave their path empty.
 */
#include "platform/host/dos_paths.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/host/dos_errors.h"
#include "tests/support/test_support.h"

namespace {

using test::TempDirTest;

TEST(DosNamesTest, JoinPath) {
  EXPECT_EQ(host::JoinPath("/tmp", "A.TXT"), "/tmp/A.TXT");
  EXPECT_EQ(host::JoinPath("/tmp/", "A.TXT"), "/tmp/A.TXT");
  EXPECT_EQ(host::JoinPath("/", "tmp"), "/tmp");
  EXPECT_EQ(host::JoinPath(".", "lp"), "./lp");
  // An empty directory adds no slash: "/A.TXT" would name a file in the root.
  EXPECT_EQ(host::JoinPath("", "A.TXT"), "A.TXT");
  EXPECT_EQ(host::JoinPath("sub/dir", ".A.TXT.XXXXXX"), "sub/dir/.A.TXT.XXXXXX");
}

TEST(DosErrorTest, ErrnoTable) {
  struct Case {
    int err;
    uint16_t code;
  };
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5},
      {EPERM, 5},   {EISDIR, 5},  {ELOOP, 5},        {ENOSPC, 5}, {EBADF, 6},  {ENOMEM, 8},
      {EROFS, 150}, {EIO, 152},   {ENXIO, 152},      {EINVAL, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::DosErrorFromErrno(c.err), c.code) << "errno " << c.err;
}

TEST(DosErrorTest, DeviceCodesBecomeCriticalErrors) {
  pc::DosResult r = host::DosFailure(150);
  EXPECT_EQ(r.critical, pc::kCritWriteProtected);
  r = host::DosFailure(152);
  EXPECT_EQ(r.critical, pc::kCritDriveNotReady);
  // An ordinary code such as 5 leaves critical at -1, which tells it apart from the two device
  // codes.
  r = host::DosFailure(5);
  EXPECT_EQ(r.error, 5);
  EXPECT_EQ(r.critical, -1);
}

class ResolveDosPathTest : public TempDirTest {};

TEST_F(ResolveDosPathTest, ResolvesEachComponentWithoutRegardToCase) {
  test::MakeDir("Daten");
  test::MakeDir("Daten/Alt");
  test::WriteFile("Daten/Alt/Kunden.dbf", {});
  test::WriteFile("plain", {});

  struct Case {
    const char* dos;
    uint16_t error;
    const char* path;
  };
  // Components that exist take their spelling from the disk, while "." and ".." stay in the path
  // unfolded, as in Daten/./Alt/../Alt/X.
  const Case cases[] = {
      {"DATEN\\ALT\\KUNDEN.DBF", 0, "Daten/Alt/Kunden.dbf"},
      {"daten/alt/kunden.dbf", 0, "Daten/Alt/Kunden.dbf"},
      {"C:DATEN\\NEU.DBF", 0, "Daten/NEU.DBF"},  // a new file keeps the name as given
      {"c:daten\\\\alt\\kunden.dbf", 0, "Daten/Alt/Kunden.dbf"},
      {"DATEN\\.\\ALT\\..\\ALT\\X", 0, "Daten/./Alt/../Alt/X"},
      {"PLAIN", 0, "plain"},
      {"NEU\\X.DBF", 3, ""},    // no such directory
      {"PLAIN\\X.DBF", 3, ""},  // a file where a directory should be
      {"D:X.DBF", 3, ""},       // no drive D:
      {"DATEN\\", 3, ""},       // nothing to name
      {"", 3, ""},
      {"D*\\X", 3, ""},  // no wildcard in a directory
  };
  for (const Case& c : cases) {
    host::HostPath p = host::ResolveDosPath(c.dos);
    EXPECT_EQ(p.error, c.error) << c.dos;
    if (c.error == 0) {
      EXPECT_EQ(p.path, c.path) << c.dos;
    }
  }
  // A leading backslash means the host's root, whatever the current directory is.
  EXPECT_EQ(host::ResolveDosPath("\\tmp").path, "/tmp");
}

TEST_F(ResolveDosPathTest, ExactNameBeforeOtherCases) {
  test::WriteFile("Name.TXT", {});
  test::WriteFile("NAME.txt", {});
  test::WriteFile("name.txt", {});
  EXPECT_EQ(host::ResolveDosPath("name.txt").path, "name.txt");
  // NAME.txt and Name.TXT differ at the second byte, where 'A' (0x41) sorts before 'a' (0x61).
  EXPECT_EQ(host::ResolveDosPath("NAME.TXT").path, "NAME.txt");  // first in byte order
}

}  // namespace
