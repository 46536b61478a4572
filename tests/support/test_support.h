// Shared pieces of the table-unit tests: a fixture that runs each test in
// a fresh temporary directory with the run time in a known state, file
// helpers, and a way to run a program as a child process.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/faults.h"
#include "platform/host/runtime_hooks.h"
#include "tests/support/bytes.h"
#include "tests/support/temp_dir.h"

namespace test {

// The date every in-process test runs on unless it sets another.
inline constexpr host::rt::Date kTestDate{2024, 3, 15};

// Each test in its own empty directory, made the current one; the run
// time's faults, date and pending result are reset before and after.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& Dir() const { return dir_.path(); }

  host::Faults faults_;  // handed to the run time with UseFaults()
  void UseFaults() { host::rt::SetFaults(&faults_); }

 private:
  TempDir dir_{"unit_dbase"};
  std::string saved_cwd_;
};

void WriteFile(const std::string& path, const Bytes& bytes, mode_t mode = 0644);
std::optional<Bytes> ReadFile(const std::string& path);
void MakeDir(const std::string& path);
void Chmod(const std::string& path, mode_t mode);
// The names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& dir = ".");
Bytes BytesOf(const std::string& s);

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not end normally
  std::string output;  // standard output and standard error together
};
// Runs program in dir with no standard input.
ProgramRun RunInFolder(const std::string& program, const std::string& dir);

// ADRESSE.DBF as addrsetup writes it on the given date.
Bytes AdresseDbf(uint8_t year_byte, uint8_t month, uint8_t day);

}  // namespace test
