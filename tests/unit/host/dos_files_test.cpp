/*
 * Drives host::DosFiles through Create, Write and Close on real files in a temporary directory,
 * then checks both the returned DosResult and what the directory holds. Names are matched to
 * existing files without regard to case, and a write-out takes the old file's place only when
 * Close succeeds. Failed steps are provoked through a host::Faults plan handed to the constructor.
 * Two tests need root and one needs O_TMPFILE; they skip themselves where that is lacking.
 */
#include "platform/host/dos_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using test::Bytes;
using test::ListDir;
using test::ReadFile;
using test::WriteFile;

class DosFilesTest : public test::TempDirTest {
 protected:
  // Creates name, writes bytes, closes; returns the create's result.
  pc::DosResult CreateWith(host::DosFiles& files, std::string_view name, const Bytes& bytes,
                           uint8_t attr = 0) {
    // A failed Write or Close is recorded as a test failure here but doesn't change the result, so
    // a caller's check of ok() covers the Create alone. The checks are EXPECT because gtest's
    // ASSERT macros can't be used in a function that returns a value.
    pc::DosResult r = files.Create(name, attr);
    if (!r.ok()) return r;
    EXPECT_EQ(files.Write(r.value, bytes).value, bytes.size());
    EXPECT_TRUE(files.Close(r.value).ok());
    return r;
  }
};

TEST_F(DosFilesTest, CreatesWritesAndCloses) {
  host::DosFiles files;
  pc::DosResult r = files.Create("Handbuch.txt", 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, host::DosFiles::kFirstHandle);
  const Bytes text = test::BytesOf("Zeile\r\n");
  pc::DosResult w = files.Write(r.value, text);
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.value, text.size());
  EXPECT_TRUE(files.Close(r.value).ok());
  EXPECT_EQ(files.OpenHandles(), 0);
  EXPECT_EQ(ListDir(), std::vector<std::string>{"Handbuch.txt"});
  EXPECT_EQ(ReadFile("Handbuch.txt"), text);
}

TEST_F(DosFilesTest, ReplacesAnExistingFileOfAnyCase) {
  // The old content is far longer than the new three bytes, so a file that was overwritten without
  // being cut would show up in the comparison below.
  WriteFile("handbuch.txt", Bytes(50, 'x'));
  host::DosFiles files;
  ASSERT_TRUE(CreateWith(files, "HANDBUCH.TXT", test::BytesOf("neu")).ok());
  // The entry keeps its old spelling, although Create was given capitals.
  EXPECT_EQ(ListDir(), std::vector<std::string>{"handbuch.txt"});
  EXPECT_EQ(ReadFile("handbuch.txt"), test::BytesOf("neu"));
}

TEST_F(DosFilesTest, RefusesReadOnlyFilesDirectoriesAndLinksLeavingThemAlone) {
  WriteFile("NURLESEN.TXT", test::BytesOf("alt"), 0444);
  test::MakeDir("ORDNER.TXT");
  // A symlink needs no existing target, so the link can be made whether or not that file is there.
  ASSERT_EQ(::symlink("/tmp/anderswo.txt", "LINK.TXT"), 0);
  host::DosFiles files;
  // The lower-case spellings check that the match without regard to case comes before the refusal;
  // otherwise "link.txt" would count as a new name on a case-sensitive file system.
  for (const char* name : {"NURLESEN.TXT", "nurlesen.txt", "ORDNER.TXT", "link.txt"}) {
    pc::DosResult r = files.Create(name, 0);
    EXPECT_EQ(r.error, pc::kDosAccessDenied) << name;
    // A critical of -1 marks a plain DOS error, as opposed to a device error.
    EXPECT_EQ(r.critical, -1) << name;
  }
  EXPECT_EQ(ReadFile("NURLESEN.TXT"), test::BytesOf("alt"));
  EXPECT_EQ(ListDir(), (std::vector<std::string>{"LINK.TXT", "NURLESEN.TXT", "ORDNER.TXT"}));
  EXPECT_EQ(files.OpenHandles(), 0);
}

TEST_F(DosFilesTest, RefusesNamesThatReachAnotherPlace) {
  test::MakeDir("sub");
  host::DosFiles files;
  // Covers the empty name, the dot entries, both kinds of slash, a drive prefix, a wildcard, and
  // DOS device names in any case. A device name is refused with an extension too, so "AUX.DAT" is
  // no ordinary file.
  for (const char* name :
       {"",        ".",          "..",       "../x.txt", "..\\x.txt", "sub/x.txt", "sub\\x.txt",
        "C:x.txt", "/tmp/x.txt", "CON",      "con.txt",  "Prn",       "AUX.DAT",   "NUL",
        "com1",    "COM9.TXT",   "lpt1.doc", "LPT9",     "CLOCK$",    "*.txt"}) {
    EXPECT_EQ(files.Create(name, 0).error, pc::kDosAccessDenied) << '"' << name << '"';
  }
  EXPECT_EQ(ListDir(), std::vector<std::string>{"sub"});
  EXPECT_TRUE(ListDir("sub").empty());
}

TEST_F(DosFilesTest, ReadOnlyAttributeMakesTheNewFileReadOnly) {
  host::DosFiles files;
  // Attribute 0x01 is the DOS read-only bit. The helper still writes and closes through the open
  // handle, so the attribute must not get in the way of the write-out itself.
  ASSERT_TRUE(CreateWith(files, "FEST.TXT", test::BytesOf("abc"), 0x01).ok());
  struct stat st;
  ASSERT_EQ(::stat("FEST.TXT", &st), 0);
  EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
  EXPECT_EQ(ReadFile("FEST.TXT"), test::BytesOf("abc"));
  EXPECT_EQ(files.Create("FEST.TXT", 0).error, pc::kDosAccessDenied);
  // 0x10 is the DOS directory attribute, which Create refuses even for an unused name.
  EXPECT_EQ(files.Create("X.TXT", 0x10).error, pc::kDosAccessDenied);
}

TEST_F(DosFilesTest, FilesInAGivenDirectory) {
  test::MakeDir("Ablage");
  host::DosFiles files(Dir() + "/Ablage");
  ASSERT_TRUE(CreateWith(files, "A.TXT", test::BytesOf("a")).ok());
  EXPECT_EQ(ReadFile("Ablage/A.TXT"), test::BytesOf("a"));
}

TEST_F(DosFilesTest, HandlesAreDosHandles) {
  host::DosFiles files;
  std::vector<uint16_t> handles;
  // Fifteen files take handles 5 to 19, which fills the table; DOS reserves 0 to 4 for the
  // standard devices.
  for (int i = 0; i < 15; ++i) {
    pc::DosResult r = files.Create("F" + std::to_string(i), 0);
    ASSERT_TRUE(r.ok()) << i;
    EXPECT_EQ(r.value, 5 + i);
    handles.push_back(r.value);
  }
  EXPECT_EQ(files.Create("F15", 0).error, pc::kDosTooManyOpenFiles);
  EXPECT_TRUE(files.Close(7).ok());
  EXPECT_EQ(files.Create("F16", 0).value, 7);  // the lowest free handle
  EXPECT_EQ(files.Close(7).error, 0);
  EXPECT_EQ(files.Close(7).error, pc::kDosInvalidHandle);
  // One handle lies below the first file handle and one far above the last; both must be turned
  // down as invalid.
  EXPECT_EQ(files.Write(4, test::BytesOf("x")).error, pc::kDosInvalidHandle);
  EXPECT_EQ(files.Write(300, test::BytesOf("x")).error, pc::kDosInvalidHandle);
}

TEST_F(DosFilesTest, InjectedFaults) {
  // Plans are keyed by the number of the call, counted from 1 for each kind. The value is an error
  // code, or for short_write the number of bytes taken. As the checks below show, 4 comes back as
  // a plain DOS error, while 150 and 152 come back in critical.
  host::Faults faults;
  faults.create[1] = 152;
  faults.create[2] = 4;
  faults.write[2] = 150;
  faults.short_write[3] = 2;
  faults.close[1] = 152;
  host::DosFiles files(".", &faults);

  pc::DosResult r = files.Create("A.TXT", 0);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.critical, pc::kCritDriveNotReady);  // a device error for INT 24h
  EXPECT_EQ(files.Create("A.TXT", 0).error, pc::kDosTooManyOpenFiles);
  EXPECT_TRUE(ListDir().empty());

  r = files.Create("A.TXT", 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(files.Write(r.value, test::BytesOf("eins")).value, 4);
  pc::DosResult w = files.Write(r.value, test::BytesOf("zwei"));
  EXPECT_EQ(w.critical, pc::kCritWriteProtected);
  // Two of the four bytes are taken and the call still succeeds: DOS reports a full disk by a
  // count smaller than the one asked for.
  w = files.Write(r.value, test::BytesOf("drei"));  // the disk fills up
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.value, 2);
  pc::DosResult c = files.Close(r.value);
  EXPECT_EQ(c.critical, pc::kCritDriveNotReady);
  EXPECT_EQ(files.OpenHandles(), 0);  // closed all the same
  EXPECT_TRUE(ListDir().empty());     // and nothing of it kept
  // Failed calls count too: two refused creates and one good one make three.
  EXPECT_EQ(faults.creates, 3);
  EXPECT_EQ(faults.writes, 3);
  EXPECT_EQ(faults.closes, 1);
}

// Write-out over an old file, failing at each step there is: the old file
// stays byte for byte, and no new file is left beside it.
TEST_F(DosFilesTest, AFailedWriteOutKeepsTheOldFileAndLeavesNothingElse) {
  const Bytes old_text = test::BytesOf("die alte Fassung\r\n");
  const Bytes line = test::BytesOf("neue Zeile\r\n");
  constexpr int kLines = 5;  // the plans below name write 5 as the last
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, and each case applies its
    // plan to a fresh Faults, so call numbers start again at 1.
    void (*plan)(host::Faults&);
    bool create_fails;
  };
  // The line is 12 bytes long, so a short write of 11 loses just the final byte, the smallest loss
  // there can be.
  const Case cases[] = {
      {"the create fails", [](host::Faults& f) { f.create[1] = 5; }, true},
      {"the create fails on a device error", [](host::Faults& f) { f.create[1] = 152; }, true},
      {"the first write fails", [](host::Faults& f) { f.write[1] = 5; }, false},
      {"a middle write fails on a device error", [](host::Faults& f) { f.write[3] = 152; }, false},
      {"the last write fails", [](host::Faults& f) { f.write[5] = 5; }, false},
      {"the first write stops short: the disk is full",
       [](host::Faults& f) { f.short_write[1] = 0; }, false},
      {"a middle write stops short", [](host::Faults& f) { f.short_write[3] = 4; }, false},
      {"the last write stops short", [](host::Faults& f) { f.short_write[5] = 11; }, false},
      {"the close fails", [](host::Faults& f) { f.close[1] = 5; }, false},
      {"the close fails on a device error", [](host::Faults& f) { f.close[1] = 152; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("HANDBUCH.TXT", old_text, 0640);
    host::Faults faults;
    c.plan(faults);
    host::DosFiles files(".", &faults);
    pc::DosResult r = files.Create("handbuch.txt", 0x20);
    EXPECT_EQ(r.ok(), !c.create_fails);
    if (r.ok()) {
      const uint16_t handle = r.value;
      bool failed = false;
      for (int i = 0; i < kLines && !failed; ++i) {
        // A short write still returns ok, so the loop carries on. With short_write[3] = 4, writes
        // 4 and 5 go through in full and only Close can tell that the file is incomplete.
        pc::DosResult w = files.Write(handle, line);
        failed = !w.ok();
      }
      // Must fail even where the plan names only a write: an earlier failed or short write has to
      // be remembered until Close, which then drops the new file.
      EXPECT_FALSE(files.Close(handle).ok());
    }
    EXPECT_EQ(ListDir(), std::vector<std::string>{"HANDBUCH.TXT"});
    EXPECT_EQ(ReadFile("HANDBUCH.TXT"), old_text);
    struct stat st {};
    ASSERT_EQ(::stat("HANDBUCH.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// A whole write-out takes the old file's place with the old file's
// permissions; a new name gets those of the umask.
TEST_F(DosFilesTest, AWholeWriteOutReplacesTheOldFileWithItsPermissions) {
  // Mode 0604 is not what a umask of 022 would give, so finding it afterwards shows it was carried
  // over from the old file.
  WriteFile("ALT.TXT", test::BytesOf("alt"), 0604);
  host::DosFiles files;
  ASSERT_TRUE(CreateWith(files, "alt.txt", test::BytesOf("neu")).ok());
  // The umask belongs to the whole process, so the previous value is kept and put back. A new file
  // gets 0666 without the 022 bits, which is 0644.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(CreateWith(files, "NEU.TXT", test::BytesOf("neu")).ok());
  ::umask(mask);
  EXPECT_EQ(ListDir(), (std::vector<std::string>{"ALT.TXT", "NEU.TXT"}));
  struct stat st {};
  ASSERT_EQ(::stat("ALT.TXT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  ASSERT_EQ(::stat("NEU.TXT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(ReadFile("ALT.TXT"), test::BytesOf("neu"));
  // A file still open when the services end is not kept.
  {
    // The inner scope ends without a Close, so the destructor has to discard the four bytes
    // written.
    host::DosFiles other;
    pc::DosResult r = other.Create("ALT.TXT", 0);
    ASSERT_TRUE(r.ok());
    other.Write(r.value, test::BytesOf("halb"));
  }
  EXPECT_EQ(ReadFile("ALT.TXT"), test::BytesOf("neu"));
  EXPECT_EQ(ListDir(), (std::vector<std::string>{"ALT.TXT", "NEU.TXT"}));
}

// Over another user's file, as root: the new file is that user's, in
// that group, with the old permission bits but never setuid, setgid or
// sticky.
TEST_F(DosFilesTest, AReplacedFileKeepsItsOwnerAndGroupWithoutSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  struct Case {
    const char* name;
    mode_t old_mode;
    mode_t new_mode;
  };
  // Setuid, setgid and sticky each get a row, then all three together: 07640 must come out as
  // 0640.
  const Case cases[] = {
      {"PROG.TXT", 04750, 0750},
      {"GRUPPE.TXT", 02775, 0775},
      {"KLEBT.TXT", 01644, 0644},
      {"ALLES.TXT", 07640, 0640},
  };
  host::DosFiles files;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(c.name, test::BytesOf("alt"));
    // The owner is set before the mode because chown may clear the setuid and setgid bits.
    ASSERT_EQ(::chown(c.name, 1234, 2345), 0);
    ASSERT_EQ(::chmod(c.name, c.old_mode), 0);
    ASSERT_TRUE(CreateWith(files, c.name, test::BytesOf("neu")).ok());
    struct stat st {};
    ASSERT_EQ(::stat(c.name, &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
    EXPECT_EQ(st.st_mode & 07777, c.new_mode);
    EXPECT_EQ(ReadFile(c.name), test::BytesOf("neu"));
  }
}

// A user's write-out over a file that user may not write (root's 0644
// file in the user's own folder) is refused before any new file is made;
// a new name there is written as ever.
TEST_F(DosFilesTest, AFileThisUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  test::MakeDir("ordner");
  // The other user must be able to pass through the temporary directory to reach the folder inside
  // it.
  ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
  // Owning the folder lets that user replace entries in it, whoever owns them, so the refusal has
  // to come from the old file's own permissions.
  ASSERT_EQ(::chown("ordner", 65534, 65534), 0);
  WriteFile("ordner/ROOT.TXT", test::BytesOf("alt"), 0644);
  // Giving up root can't be undone within a process, so a child does it and the parent keeps its
  // rights for the checks and the cleanup.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, since after setuid the process may no longer change it. Exit code 100
    // means the switch failed, 101 that the old file was not refused, 102 that the new name could
    // not be written; otherwise the code is the DOS error of the refusal. _exit keeps the child
    // from running the parent's exit handlers.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    host::DosFiles files("ordner");
    const pc::DosResult refused = files.Create("root.txt", 0);
    const pc::DosResult fresh = files.Create("NEU.TXT", 0);
    const bool written = fresh.ok() && files.Write(fresh.value, test::BytesOf("neu")).ok() &&
                         files.Close(fresh.value).ok();
    ::_exit(refused.ok() ? 101 : written ? refused.error : 102);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), pc::kDosAccessDenied);
  EXPECT_EQ(ListDir("ordner"), (std::vector<std::string>{"NEU.TXT", "ROOT.TXT"}));
  EXPECT_EQ(ReadFile("ordner/ROOT.TXT"), test::BytesOf("alt"));
}

// Where the system makes unnamed files, the new file has no name in the
// folder while it is written: nothing a crash could leave behind.
TEST_F(DosFilesTest, TheNewFileHasNoNameWhileItIsWritten) {
#ifdef O_TMPFILE
  // The macro only shows that the headers know the flag; whether this file system supports it
  // takes a real attempt.
  const int probe = ::open(".", O_TMPFILE | O_RDWR, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system makes no unnamed files";
  ::close(probe);
  WriteFile("HANDBUCH.TXT", test::BytesOf("alt"));
  host::DosFiles files;
  const pc::DosResult r = files.Create("HANDBUCH.TXT", 0);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(files.Write(r.value, test::BytesOf("neu")).ok());
  // Checked between Write and Close, when a temporary name would be visible beside the old file.
  EXPECT_EQ(ListDir(), std::vector<std::string>{"HANDBUCH.TXT"});
  EXPECT_TRUE(files.Close(r.value).ok());
  EXPECT_EQ(ListDir(), std::vector<std::string>{"HANDBUCH.TXT"});
  EXPECT_EQ(ReadFile("HANDBUCH.TXT"), test::BytesOf("neu"));
#else
  GTEST_SKIP() << "no O_TMPFILE on this system";
#endif
}

}  // namespace
