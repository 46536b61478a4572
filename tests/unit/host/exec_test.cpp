/*
 * Checks how a typed DOS command is matched to an executable on the host and run by way of a
 * COMMAND.COM call. The tests write small shell scripts into a scratch directory. Direct lookups
 * get the search path as an argument, while the interpreter tests call UsePath first. A script
 * leaves its evidence in a file, which can be read as soon as RunCommandInterpreter returns, since
 * that call waits for the child.
 */
#include "platform/host/exec.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace host {
namespace {

// Builds a command tail: a length byte, the text, and a CR that the length does not count, so "/C"
// becomes 2, '/', 'C', CR. The length has to fit into one byte, which limits text to 255
// characters.
std::vector<uint8_t> Tail(const std::string& text) {
  std::vector<uint8_t> tail(text.size() + 2);
  tail[0] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) tail[i + 1] = static_cast<uint8_t>(text[i]);
  tail.back() = '\r';
  return tail;
}

class ExecTest : public test::ScratchDir {};

TEST_F(ExecTest, CommandFoundWithoutRegardToCase) {
  const char* files[] = {"zirkomat", "ZIRKOMAT", "Zirkomat"};
  // A typed extension does not narrow the search: all six forms must find the same file, which has
  // none.
  const char* typed[] = {"ZIRKOMAT",     "zirkomat",     "ZirKomat",
                         "ZIRKOMAT.EXE", "zirkomat.com", "Zirkomat.Bat"};
  for (const char* file : files) {
    Script(file, "exit 0");
    for (const char* name : typed) {
      std::optional<std::string> found = FindCommand(name, dir_.c_str());
      ASSERT_TRUE(found.has_value()) << "file " << file << ", typed " << name;
      EXPECT_EQ(*found, Path(file)) << "file " << file << ", typed " << name;
    }
    // Just one spelling may exist at a time, or a later round could find the file of an earlier
    // one.
    std::filesystem::remove(Path(file));
  }
}

TEST_F(ExecTest, OnlyExecutablesAreCommands) {
  Script("zirkomat", "exit 0", /*executable=*/false);
  EXPECT_FALSE(FindCommand("ZIRKOMAT", dir_.c_str()).has_value());
  EXPECT_FALSE(FindCommand("NOSUCH", dir_.c_str()).has_value());
  // A directory normally has execute permission as well, so testing the permission bits alone
  // would accept it.
  std::filesystem::create_directory(Path("tool"));
  EXPECT_FALSE(FindCommand("TOOL", dir_.c_str()).has_value());
}

TEST_F(ExecTest, PathEntriesInOrder) {
  std::filesystem::create_directory(Path("a"));
  std::filesystem::create_directory(Path("b"));
  // Both files match "menu", and the one in b is created first, so the result can come only from
  // the order of the PATH entries.
  Script("b/Menu", "exit 0");
  Script("a/MENU", "exit 0");
  const std::string path = Path("a") + ":" + Path("b");
  EXPECT_EQ(FindCommand("menu", path.c_str()).value_or(""), Path("a") + "/MENU");
}

// The command comes from the program's own directory, then from the
// absolute PATH entries; a copy in the current directory, or reached
// through a relative PATH entry, is never taken.
TEST_F(ExecTest, OwnDirectoryFirstThenPathNeverTheCurrentDirectory) {
  for (const char* d : {"own", "bin", "cwd"}) std::filesystem::create_directory(Path(d));
  Script("own/Zirkomat", "exit 0");
  Script("bin/ZIRKOMAT", "exit 0");
  Script("cwd/zirkomat", "exit 0");
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(Path("cwd"));
  // The empty entry and "." both lead to cwd/zirkomat and stand before bin, so a search that
  // followed either would stop there.
  const std::string path = ":.:cwd:" + Path("bin");
  // The third row gives an own directory that does not exist: a miss there falls through to PATH.
  const struct {
    std::optional<std::string> own;
    std::string path;
    std::optional<std::string> found;
  } cases[] = {
      {Path("own"), path, Path("own") + "/Zirkomat"},
      {std::nullopt, path, Path("bin") + "/ZIRKOMAT"},
      {Path("cwd/nothing"), path, Path("bin") + "/ZIRKOMAT"},
      {std::nullopt, ":.:cwd", std::nullopt},
      {std::nullopt, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCommand("ZIRKOMAT", c.path.c_str(), c.own), c.found)
        << "own " << c.own.value_or("(none)") << ", PATH " << c.path;
  }
  // The current directory belongs to the whole process, so it is put back for later tests. The
  // checks above are EXPECTs, which carry on after a failure and still reach this line.
  std::filesystem::current_path(old_cwd);
}

TEST_F(ExecTest, InterpreterRunsTheCommandWithItsWordsAsArguments) {
  // The brackets show where each argument begins and ends, and the exit status 3 must come back as
  // the value of the result.
  Script("Zirkomat", "printf '[%s]' \"$@\" > '" + Path("args") + "'; exit 3");
  UsePath(dir_);
  std::vector<uint8_t> tail = Tail("/C ZIRKOMAT one  $HOME;two *");
  pc::DosResult r = RunCommandInterpreter("C:\\COMMAND.COM", tail);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value, 3);
  EXPECT_EQ(Read("args"), "[one][$HOME;two][*]");  // no shell saw the tail
}

TEST_F(ExecTest, InterpreterPathInAnyCaseAndSlashGluedToTheName) {
  Script("zirkomat", "echo ran > '" + Path("ran") + "'");
  UsePath(dir_);
  std::vector<uint8_t> tail = Tail("/cZIRKOMAT");
  EXPECT_TRUE(RunCommandInterpreter("c:\\command.com", tail).ok());
  EXPECT_EQ(Read("ran"), "ran\n");
}

TEST_F(ExecTest, FailuresAreNotFound) {
  UsePath(dir_);
  std::vector<uint8_t> tail = Tail("/C ZIRKOMAT");
  EXPECT_EQ(RunCommandInterpreter("C:\\COMMAND.COM", tail).error, pc::kDosFileNotFound);
  EXPECT_EQ(RunCommandInterpreter("C:\\OTHER.COM", tail).error, pc::kDosFileNotFound);
  EXPECT_EQ(RunCommandInterpreter("C:\\COMMAND.COM", Tail("/K ZIRKOMAT")).error,
            pc::kDosFileNotFound);
  // With nothing after /C there is no command to look up, so the call succeeds although the
  // directory is empty.
  EXPECT_TRUE(RunCommandInterpreter("C:\\COMMAND.COM", Tail("/C")).ok());
}

TEST_F(ExecTest, WaitIgnoresInterruptsAndTheChildGetsDefaultSignals) {
  // The child interrupts its parent, which must live on; the parent's
  // ignored SIGINT must not carry over to the child, which then dies of
  // its own interrupt.
  Script("zirkomat", "kill -INT $PPID; kill -INT $$; echo survived > '" + Path("out") + "'");
  UsePath(dir_);
  // An ignored signal, unlike one with a handler, stays ignored across exec, so the child needs
  // its default action set again.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old);
  pc::DosResult r = RunCommandInterpreter("C:\\COMMAND.COM", Tail("/C ZIRKOMAT"));
  ::sigaction(SIGINT, &old, nullptr);
  // SIGINT is restored before this check, because a failing ASSERT leaves the function at once.
  ASSERT_TRUE(r.ok());
  // A child that dies of a signal is reported as 128 plus the signal number, the way shells do it.
  EXPECT_EQ(r.value, 128 + SIGINT);
  EXPECT_EQ(Read("out"), "");
}

TEST(TailWords, SplitsAtBlanksWithinTheLength) {
  // Reading stops at the counted length, at a CR or at the end of the vector, whichever comes
  // first. In the first row 11 covers "/C ZIRKOMAT" (2 + 1 + 8) without the CR; in the fourth, 9
  // promises more bytes than there are. The last row lacks even the length byte.
  const struct {
    std::vector<uint8_t> tail;
    std::vector<std::string> words;
  } cases[] = {
      {{11, '/', 'C', ' ', 'Z', 'I', 'R', 'K', 'O', 'M', 'A', 'T', '\r'}, {"/C", "ZIRKOMAT"}},
      {{5, ' ', 'a', '\t', 'b', ' ', '\r'}, {"a", "b"}},
      {{3, 'a', 'b', 'c', 'd', 'e'}, {"abc"}},  // the length counts
      {{9, 'a', '\r', 'b'}, {"a"}},             // a CR ends early; no reading past the end
      {{0, '\r'}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TailWords(c.tail), c.words) << "tail of " << c.tail.size() << " bytes";
  }
}

}  // namespace
}  // namespace host
