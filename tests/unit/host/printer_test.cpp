#include "platform/host/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "tests/support/escaped.h"
#include "tests/support/scratch_dir.h"

namespace host {
namespace {

using test::Escaped;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void ExpectNotReady(const pc::DosResult& r, const char* what) {
  EXPECT_FALSE(r.ok()) << what;
  EXPECT_EQ(r.error, pc::kDosFailOnInt24) << what;
  EXPECT_EQ(r.critical, pc::kCritDriveNotReady) << what;
}

class PrinterTest : public test::ScratchDir {
 protected:
  // A spooler that keeps what it is fed in a file of the scratch folder.
  void CopyingSpooler(const std::string& name, const std::string& into) {
    Script(name, "cat > '" + Path(into) + "'");
  }
};

TEST_F(PrinterTest, JobGoesToLpAsUtf8AndEndsAtTheFormFeed) {
  CopyingSpooler("lp", "job");
  CopyingSpooler("lpr", "wrong");
  UsePath(dir_);
  Printer printer;
  const std::string line = "A\xC4\xB3\x84\x01\t~07\r\n";
  pc::DosResult r = printer.Write(Bytes(line));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value, line.size());
  EXPECT_TRUE(printer.JobOpen());
  ASSERT_TRUE(printer.Write(Bytes("\x0c")).ok());
  EXPECT_FALSE(printer.JobOpen());
  EXPECT_EQ(Escaped(Read("job")),
            Escaped("A\xE2\x94\x80\xE2\x94\x82\xC3\xA4\xE2\x98\xBA\t~07\r\n\x0c"));
  EXPECT_EQ(Read("wrong"), "");
}

TEST_F(PrinterTest, LprWhenThereIsNoLp) {
  CopyingSpooler("lpr", "job");
  UsePath(dir_);
  Printer printer;
  ASSERT_TRUE(printer.Write(Bytes("x\r\n")).ok());
  ASSERT_TRUE(printer.EndJob().ok());
  EXPECT_EQ(Read("job"), "x\r\n");
}

TEST_F(PrinterTest, NoSpoolerIsANotReadyPrinterAtTheFirstWrite) {
  UsePath(dir_);  // nothing in it
  Printer printer;
  ExpectNotReady(printer.Write(Bytes("first line\r\n")), "first write");
  EXPECT_FALSE(printer.JobOpen());
}

// The spooler comes from the absolute PATH entries only: an lp in the
// current folder, reached through an empty or relative entry, never runs.
TEST_F(PrinterTest, TheSpoolerIsNeverTakenFromTheCurrentFolder) {
  std::filesystem::create_directory(Path("cwd"));
  std::filesystem::create_directory(Path("bin"));
  Script("cwd/lp", "exit 0");
  Script("bin/lpr", "exit 0");
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(Path("cwd"));
  EXPECT_EQ(FindSpooler((":.:cwd:" + Path("bin")).c_str()), Path("bin") + "/lpr");
  EXPECT_EQ(FindSpooler(":.:cwd"), std::nullopt);
  EXPECT_EQ(FindSpooler(""), std::nullopt);
  EXPECT_EQ(FindSpooler(nullptr), std::nullopt);
  std::filesystem::current_path(old_cwd);
}

TEST_F(PrinterTest, SpoolerFailingTheJobIsReportedAtItsEnd) {
  Script("lp", "cat > /dev/null; exit 3");
  UsePath(dir_);
  Printer printer;
  ASSERT_TRUE(printer.Write(Bytes("line\r\n")).ok());
  ExpectNotReady(printer.Write(Bytes("\x0c")), "form feed");
  EXPECT_FALSE(printer.JobOpen());
}

TEST_F(PrinterTest, SpoolerRefusingTheJobFailsAWriteAndTheNextJobStartsAfresh) {
  Script("lp", "exit 1");  // takes nothing
  UsePath(dir_);
  Printer printer;
  const std::string line(1024, 'x');
  bool failed = false;
  for (int i = 0; i < 1000 && !failed; ++i) {
    pc::DosResult r = printer.Write(Bytes(line));
    if (!r.ok()) {
      ExpectNotReady(r, "write");
      failed = true;
    }
  }
  ASSERT_TRUE(failed);
  EXPECT_FALSE(printer.JobOpen());

  CopyingSpooler("lp", "job");
  ASSERT_TRUE(printer.Write(Bytes("again\r\n\x0c")).ok());
  EXPECT_EQ(Read("job"), "again\r\n\x0c");
}

// Spoolers that fail a job in each way there is, each with a job that fits
// into the pipe and one that does not: the printer reports each as not
// ready (where it hung, the test does not end), and leaves no spooler
// behind.
TEST_F(PrinterTest, EveryWayASpoolerFailsAJobIsANotReadyPrinterInBoundedTime) {
  constexpr int kTimeoutMs = 300;
  const struct {
    const char* what;
    const char* script;
  } spoolers[] = {
      {"never reads", "trap '' TERM; exec sleep 30"},
      {"reads everything, never ends", "trap '' TERM; cat > /dev/null; exec sleep 30"},
      {"exits 1 at once", "exit 1"},
      {"reads everything, exits 1", "cat > /dev/null; exit 1"},
      {"reads 100 bytes, exits 0", "head -c 100 > /dev/null; exit 0"},
      {"killed by a signal", "cat > /dev/null; kill -KILL $$"},
  };
  const size_t job_sizes[] = {2'000, 400'000};
  for (const auto& spooler : spoolers) {
    for (size_t size : job_sizes) {
      const std::string what = std::string(spooler.what) + ", " + std::to_string(size) + " bytes";
      Script("lp", spooler.script);
      UsePath(dir_);
      Printer printer(kTimeoutMs);
      const std::string line = std::string(98, 'x') + "\r\n";
      pc::DosResult r = pc::DosResult::Ok();
      for (size_t sent = 0; sent < size && r.ok(); sent += line.size())
        r = printer.Write(Bytes(line));
      if (r.ok()) r = printer.Write(Bytes("\x0c"));
      ExpectNotReady(r, what.c_str());
      EXPECT_FALSE(printer.JobOpen()) << what;
    }
  }
  // Every spooler was reaped: this process has no child left.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// Whether process pid has ended: gone, or a zombie waiting for its parent.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A cancelled job ends everything the spooler started: here a child that
// ignores SIGTERM and would run on for 30 s.
TEST_F(PrinterTest, ACancelledJobEndsTheSpoolersChildrenToo) {
  constexpr int kTimeoutMs = 300;
  const std::string child =
      "sh -c 'trap \"\" TERM; echo $$ > \"" + Path("child") + "\"; exec sleep 30' & ";
  const struct {
    const char* what;
    std::string script;
  } spoolers[] = {
      {"never reads", child + "exec sleep 30"},
      {"reads everything, never ends", child + "cat > /dev/null; exec sleep 30"},
  };
  for (const auto& spooler : spoolers) {
    SCOPED_TRACE(spooler.what);
    std::filesystem::remove(Path("child"));
    Script("lp", spooler.script);
    UsePath(dir_);
    Printer printer(kTimeoutMs);
    const std::string line = std::string(98, 'x') + "\r\n";
    pc::DosResult r = pc::DosResult::Ok();
    for (size_t sent = 0; sent < 400'000 && r.ok(); sent += line.size())
      r = printer.Write(Bytes(line));
    if (r.ok()) r = printer.Write(Bytes("\x0c"));
    ExpectNotReady(r, spooler.what);
    const std::string pid_text = Read("child");
    ASSERT_FALSE(pid_text.empty()) << "the child did not start";
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    bool ended = false;
    for (int i = 0; i < 200 && !(ended = Ended(pid)); ++i) ::usleep(10'000);
    EXPECT_TRUE(ended) << "the spooler's child " << pid << " runs on";
    if (!ended) ::kill(pid, SIGKILL);
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

// A spooler that keeps taking bytes, more slowly than the time-out in
// total, gets the whole job.
TEST_F(PrinterTest, SlowSpoolerThatKeepsReadingIsNotCutOff) {
  constexpr int kTimeoutMs = 1000;
  // 16 KB at a time with a pause of 0.15 s: about 2 s for the job.
  Script("lp",
         "total=0; while :; do n=$(head -c 16384 | wc -c); [ \"$n\" -eq 0 ] && break; "
         "total=$((total + n)); sleep 0.15; done; echo $total > '" +
             Path("count") + "'");
  UsePath(dir_);
  Printer printer(kTimeoutMs);
  const std::string line = std::string(1022, 'y') + "\r\n";
  constexpr int kLines = 200;
  for (int i = 0; i < kLines; ++i) ASSERT_TRUE(printer.Write(Bytes(line)).ok()) << "line " << i;
  ASSERT_TRUE(printer.Write(Bytes("\x0c")).ok());
  EXPECT_EQ(Read("count"), std::to_string(kLines * line.size() + 1) + "\n");
}

TEST(PrinterText, EveryByteIsItsGlyphButTheLayoutControls) {
  for (int b = 0; b < 256; ++b) {
    uint8_t byte = static_cast<uint8_t>(b);
    std::string text = PrinterText(std::span<const uint8_t>(&byte, 1));
    if (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) {
      EXPECT_EQ(text, std::string(1, static_cast<char>(b))) << "byte " << b;
    } else {
      EXPECT_EQ(text, pc::Cp437ToUtf8(byte)) << "byte " << b;
    }
  }
}

}  // namespace
}  // namespace host
