/*
 * Checks file access, file search, heap blocks and the system date of host::rt. File operations
 * return nothing and leave failures in a pending result, which InOutRes shows and IOResult returns
 * and clears. The file tests follow the order Assign, Rewrite, transfers, Close, and query the
 * result where a failure matters. Fault tests call UseFaults before they fill faults_. The death
 * tests end a child process with a run-time error and then read what it printed from a file.
 */
#include "platform/host/runtime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace rt = host::rt;
using test::Bytes;
using test::ReadFile;
using test::TempDirTest;
using test::WriteFile;

class RuntimeTest : public TempDirTest {
 protected:
  // A file bound to name and created; the pending result is cleared.
  rt::File Created(const char* name) {
    rt::File f;
    rt::Assign(f, name);
    rt::Rewrite(f);
    // The query also clears the result, so the caller starts from 0. A failed creation is recorded
    // here, but the test goes on with a file that is not open.
    EXPECT_EQ(rt::IOResult(), 0) << name;
    return f;
  }
};

TEST_F(RuntimeTest, PendingResultIsReplacedByFailuresKeptBySuccessesClearedByQuery) {
  rt::File f;
  rt::Assign(f, "T.DAT");
  rt::Seek(f, 0);  // not open: 103
  EXPECT_EQ(rt::InOutRes(), rt::kFileNotOpen);
  rt::Rewrite(f);  // succeeds: leaves 103
  // A caller that queries only after several operations therefore learns of the last failure, even
  // if later operations succeeded.
  EXPECT_EQ(rt::InOutRes(), rt::kFileNotOpen);
  uint8_t buf[4];
  rt::BlockRead(f, buf, 4);  // empty file: 100 replaces 103
  EXPECT_EQ(rt::IOResult(), rt::kShortRead);
  EXPECT_EQ(rt::IOResult(), 0);
  rt::Close(f);
  EXPECT_EQ(rt::IOResult(), 0);
}

TEST_F(RuntimeTest, OperationsOnAFileThatIsNotOpenFail103) {
  rt::File f;
  rt::Assign(f, "T.DAT");
  uint8_t buf[2] = {1, 2};
  // The unary plus turns each lambda into a plain function pointer. Without it the four would have
  // different types, and auto could not deduce an initializer list.
  auto ops = {+[](rt::File& g, uint8_t* b) { rt::BlockWrite(g, b, 2); },
              +[](rt::File& g, uint8_t* b) { rt::BlockRead(g, b, 2); },
              +[](rt::File& g, uint8_t*) { rt::Seek(g, 0); },
              +[](rt::File& g, uint8_t*) { rt::Close(g); }};
  for (auto op : ops) {
    op(f, buf);
    EXPECT_EQ(rt::IOResult(), rt::kFileNotOpen);
  }
  // Assign only binds the name; neither it nor the refused write may create T.DAT.
  EXPECT_TRUE(test::ListDir().empty());
}

TEST_F(RuntimeTest, WriteSeekReadRoundTrip) {
  rt::File f = Created("T.DAT");
  EXPECT_TRUE(rt::IsOpen(f));
  EXPECT_EQ(rt::OpenFiles(), 1);
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  rt::BlockWrite(f, data, 5);
  // Positions count bytes from 0, so seeking to 1 skips the first byte and the read yields 2, 3,
  // 4.
  rt::Seek(f, 1);
  uint8_t back[3] = {};
  rt::BlockRead(f, back, 3);
  EXPECT_EQ(rt::IOResult(), 0);
  EXPECT_EQ(Bytes(back, back + 3), (Bytes{2, 3, 4}));
  rt::Seek(f, 4);
  rt::BlockRead(f, back, 3);  // one byte left
  EXPECT_EQ(rt::IOResult(), rt::kShortRead);
  // A short read still delivers what was there: of the three bytes asked for, the one at position
  // 4 arrives.
  EXPECT_EQ(back[0], 5);
  rt::Close(f);
  EXPECT_FALSE(rt::IsOpen(f));
  EXPECT_EQ(rt::OpenFiles(), 0);
  EXPECT_EQ(ReadFile("T.DAT"), (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(RuntimeTest, RewriteReplacesAnExistingFileOfAnyCase) {
  WriteFile("tabelle.dbf", Bytes(100, 0x55));
  rt::File f = Created("TABELLE.DBF");
  const uint8_t b = 7;
  rt::BlockWrite(f, &b, 1);
  rt::Close(f);
  EXPECT_EQ(rt::IOResult(), 0);
  // The existing file is reused under its own spelling; a second entry TABELLE.DBF would mean that
  // the case-blind match had failed. The single byte left of 100 shows that the old content was
  // cut off.
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"tabelle.dbf"});
  EXPECT_EQ(ReadFile("tabelle.dbf"), Bytes{7});
}

TEST_F(RuntimeTest, RewriteFollowsDirectoriesOfAnyCaseAndEitherSeparator) {
  test::MakeDir("Daten");
  test::MakeDir("Daten/Alt");
  rt::File f = Created("DATEN\\ALT\\A.DBF");
  rt::Close(f);
  f = Created("c:daten/alt/B.DBF");
  rt::Close(f);
  EXPECT_EQ(test::ListDir("Daten/Alt"), (std::vector<std::string>{"A.DBF", "B.DBF"}));
}

// Creations that must fail, each leaving what is there as it was.
TEST_F(RuntimeTest, RewriteRefusals) {
  WriteFile("NURLESEN.DBF", Bytes{1, 2, 3}, 0444);
  test::MakeDir("VERZ.DBF");
  WriteFile("DATEI", Bytes{9});
  // The link's target does not exist. A creation that followed the link would make ZIEL.DBF, which
  // the directory listing below would then show.
  ASSERT_EQ(::symlink("ZIEL.DBF", "LINK.DBF"), 0);
  struct Case {
    const char* name;
    int16_t code;
  };
  const Case cases[] = {
      {"NURLESEN.DBF", 5},                   // read-only, also for root
      {"nurlesen.dbf", 5}, {"VERZ.DBF", 5},  // a directory in the way
      {"LINK.DBF", 5},                       // never written through a link
      {"FEHLT\\X.DBF", 3},                   // no such directory
      {"DATEI\\X.DBF", 3},                   // a file in the way of the path
      {"Q:X.DBF", 3},                        // no such drive
  };
  for (const Case& c : cases) {
    rt::File f;
    rt::Assign(f, c.name);
    rt::Rewrite(f);
    EXPECT_EQ(rt::IOResult(), c.code) << c.name;
    EXPECT_FALSE(rt::IsOpen(f)) << c.name;
  }
  EXPECT_EQ(ReadFile("NURLESEN.DBF"), (Bytes{1, 2, 3}));
  EXPECT_EQ(test::ListDir(),
            (std::vector<std::string>{"DATEI", "LINK.DBF", "NURLESEN.DBF", "VERZ.DBF"}));
  EXPECT_TRUE(test::ListDir("VERZ.DBF").empty());
  EXPECT_EQ(rt::OpenFiles(), 0);
}

TEST_F(RuntimeTest, AssignKeeps79Characters) {
  const std::string longname(100, 'x');
  rt::File f;
  rt::Assign(f, longname);
  // A name that is too long is cut rather than refused: of 100 characters the first 79 remain.
  EXPECT_EQ(std::string(f.name), longname.substr(0, 79));
}

TEST_F(RuntimeTest, InjectedFaults) {
  UseFaults();
  // The keys number the calls of each kind from 1, and calls without an entry run normally. For
  // create, write, read and close the value is the code to report; for short_write it is the count
  // of bytes that still get written.
  faults_.create[2] = 150;
  faults_.write[2] = 152;
  faults_.short_write[3] = 1;
  faults_.read[1] = 152;
  faults_.close[1] = 152;

  rt::File f = Created("A.DAT");  // create 1
  rt::File g;
  rt::Assign(g, "B.DAT");
  rt::Rewrite(g);  // create 2
  EXPECT_EQ(rt::IOResult(), 150);
  EXPECT_FALSE(rt::IsOpen(g));

  const uint8_t data[3] = {1, 2, 3};
  rt::BlockWrite(f, data, 3);  // write 1
  EXPECT_EQ(rt::IOResult(), 0);
  rt::BlockWrite(f, data, 3);  // write 2: fails, nothing written
  EXPECT_EQ(rt::IOResult(), 152);
  rt::BlockWrite(f, data, 3);  // write 3: one byte, then the disk is full
  EXPECT_EQ(rt::IOResult(), rt::kShortWrite);
  uint8_t buf[3];
  rt::Seek(f, 0);
  rt::BlockRead(f, buf, 3);  // read 1
  EXPECT_EQ(rt::IOResult(), 152);
  rt::Close(f);  // close 1: reported, but closed
  EXPECT_EQ(rt::IOResult(), 152);
  EXPECT_FALSE(rt::IsOpen(f));
  EXPECT_EQ(rt::OpenFiles(), 0);
  // Write 1 stores 1, 2, 3. Write 2 stores nothing and leaves the position at 3, where write 3
  // puts its single byte 1.
  EXPECT_EQ(ReadFile("A.DAT"), (Bytes{1, 2, 3, 1}));
  EXPECT_EQ(test::ListDir(), std::vector<std::string>{"A.DAT"});
  // Failed calls count too: the two creations include the refused B.DAT, and the three writes
  // include the failed and the short one.
  EXPECT_EQ(faults_.creates, 2);
  EXPECT_EQ(faults_.writes, 3);
}

class FindFirstTest : public TempDirTest {};

TEST_F(FindFirstTest, MatchesNamesAndAttributes) {
  WriteFile("ADRESSE.DBF", {});
  WriteFile("kunden.dbf", {});
  WriteFile("LIESMICH", {});
  WriteFile("NURLESEN.TXT", {}, 0444);
  WriteFile(".versteckt", {});
  test::MakeDir("ORDNER.DBF");
  test::MakeDir("Sub");
  WriteFile("Sub/Innen.txt", {});

  struct Case {
    const char* name;
    uint8_t mask;
    uint16_t code;
    const char* found;
  };
  // Code 18 means that nothing matched, code 3 that the directory itself is missing. The mask 0x21
  // lacks the bits 0x02 and 0x04 of 0x27 and so misses the dot file. A bare "*" matches only names
  // without an extension, which is why it passes over ADRESSE.DBF and finds LIESMICH.
  const Case cases[] = {
      {"ADRESSE.DBF", 0x27, 0, "ADRESSE.DBF"},
      {"adresse.dbf", 0x00, 0, "ADRESSE.DBF"},
      {"*.DBF", 0x27, 0, "ADRESSE.DBF"},  // first in byte order; the directory is masked out
      {"K*.DBF", 0x27, 0, "kunden.dbf"},
      {"?UNDEN.DBF", 0x27, 0, "kunden.dbf"},
      {"*", 0x27, 0, "LIESMICH"},
      {"ORDNER.DBF", 0x27, 18, ""},  // directories need 0x10
      {"ORDNER.DBF", 0x37, 0, "ORDNER.DBF"},
      {"O*.*", 0x10, 0, "ORDNER.DBF"},
      {".VERSTECKT", 0x27, 0, ".versteckt"},  // a dot file is hidden
      {".VERSTECKT", 0x21, 18, ""},
      {"NURLESEN.TXT", 0x00, 0, "NURLESEN.TXT"},  // read-only matches any mask
      {"FEHLT.DBF", 0x27, 18, ""},
      {"*.XYZ", 0x27, 18, ""},
      {"SUB\\INNEN.TXT", 0x27, 0, "Innen.txt"},
      {"sub/*.txt", 0x27, 0, "Innen.txt"},
      {"FEHLT\\*.*", 0x27, 3, ""},
      {"ADRESSE.DBF", 0x08, 18, ""},  // no volume label
  };
  for (const Case& c : cases) {
    rt::SearchRec rec;
    EXPECT_EQ(rt::FindFirst(c.name, c.mask, &rec), c.code) << c.name;
    if (c.code == 0) {
      // The record holds just the last component: SUB\INNEN.TXT gives Innen.txt, so a caller that
      // wants to open the file must keep the directory part itself.
      EXPECT_EQ(rec.name, c.found) << c.name;
    }
  }
  rt::SearchRec rec;
  ASSERT_EQ(rt::FindFirst("NURLESEN.TXT", 0x27, &rec), 0);
  // The comparison is exact: a read-only file carries the archive bit as well.
  EXPECT_EQ(rec.attr, rt::kReadOnly | rt::kArchive);
}

TEST_F(RuntimeTest, HeapBlocksAreCountedAndNotCleared) {
  const size_t before = rt::LiveBlocks();
  // The pair is a segment and offset that identify the calling place; a run-time error prints
  // them.
  auto* p = static_cast<uint8_t*>(rt::GetMem(10, {0x0009, 0x0001}));
  EXPECT_EQ(rt::LiveBlocks(), before + 1);
  // New blocks are filled with 0xA5, so code that relies on zeroed memory shows up.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0xA5);
  rt::FreeMem(p, 10, {0x0009, 0x0002});
  EXPECT_EQ(rt::LiveBlocks(), before);
}

TEST_F(RuntimeTest, SystemDateComesFromTheSource) {
  rt::SetDateSource([] { return rt::Date{1999, 12, 31}; });
  rt::Date d = rt::GetDate();
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 31);
  // An empty source brings back the real date. Its year depends on when the test runs, so it is
  // only bounded from below.
  rt::SetDateSource({});
  EXPECT_GE(rt::GetDate().year, 2024);
}

using RuntimeDeathTest = RuntimeTest;

// The run-time error line goes to standard output; the child writes it to
// a file that the test reads afterwards.
std::string RunErrorOutput() {
  auto out = ReadFile("stdout.txt");
  return out ? std::string(out->begin(), out->end()) : std::string("<none>");
}

TEST_F(RuntimeDeathTest, AllocationThatCannotBeMetIsRuntimeError203) {
  UseFaults();
  // The first allocation succeeds and the second fails, so the printed address must be that of the
  // second call.
  faults_.alloc.insert(2);
  EXPECT_EXIT(
      {
        std::freopen("stdout.txt", "w", stdout);
        (void)rt::GetMem(4, {0x0000, 0x0001});
        (void)rt::GetMem(4, {0x0A1B, 0x00FE});
      },
      ::testing::ExitedWithCode(203), "");
  EXPECT_EQ(RunErrorOutput(), "Runtime error 203 at 0A1B:00FE.\n");
}

TEST_F(RuntimeDeathTest, ReleaseWithAnotherSizeIsRuntimeError204) {
  EXPECT_EXIT(
      {
        std::freopen("stdout.txt", "w", stdout);
        void* p = rt::GetMem(4, {0x0000, 0x0001});
        rt::FreeMem(p, 5, {0x0001, 0x0002});
      },
      ::testing::ExitedWithCode(204), "");
  // The address belongs to the release, 0001:0002, and not to the allocation at 0000:0001. The
  // size given to FreeMem must equal the one given to GetMem, here 4 and not 5.
  EXPECT_EQ(RunErrorOutput(), "Runtime error 204 at 0001:0002.\n");
}

}  // namespace
