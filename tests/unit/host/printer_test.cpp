#include "platform/host/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "platform/pc/cp437.h"
#include "tests/support/escaped.h"

namespace host {
namespace {

using terminal_test::Escaped;

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

void ExpectNotReady(const pc::DosResult& r, const char* what) {
  EXPECT_FALSE(r.ok()) << what;
  EXPECT_EQ(r.error, pc::kDosFailOnInt24) << what;
  EXPECT_EQ(r.critical, pc::kCritDriveNotReady) << what;
}

class PrinterTest : public terminal_test::ScratchDir {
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
  EXPECT_EQ(Escaped(Read("job")), Escaped("A\xE2\x94\x80\xE2\x94\x82\xC3\xA4\xE2\x98\xBA\t~07\r\n\x0c"));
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
