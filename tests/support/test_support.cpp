/*
 * Gives table tests a clean place to run and the means to set up and check files there. Setup
 * remembers the current folder, enters the test's own one and puts the run time's faults, date and
 * pending result in a known state; teardown undoes this. The other functions stand alone: file
 * helpers, a child process runner that captures output, and the expected bytes of an empty address
 * table.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace test {

namespace {

void ResetRuntime() {
  host::rt::SetFaults(nullptr);
  host::rt::SetDateSource([] { return kTestDate; });
  (void)host::rt::IOResult();
}

}  // namespace

void TempDirTest::SetUp() {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  saved_cwd_ = cwd;
  ASSERT_EQ(::chdir(Dir().c_str()), 0) << std::strerror(errno);
  ResetRuntime();
}

void TempDirTest::TearDown() {
  // Detaches the run time from faults_, which is destroyed with the fixture.
  ResetRuntime();
  host::rt::SetDateSource({});
  // Leaves the temporary folder before dir_'s destructor removes it.
  EXPECT_EQ(::chdir(saved_cwd_.c_str()), 0);
}

void WriteFile(const std::string& path, const Bytes& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out) << path;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The block above has closed the stream, so the bytes are written out before the mode changes;
  // chmod also makes the mode independent of the umask.
  Chmod(path, mode);
}

std::optional<Bytes> ReadFile(const std::string& path) {
  struct stat st;
  // A folder or a missing path gives nullopt, an empty file an empty vector.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

void Chmod(const std::string& path, mode_t mode) {
  ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const struct dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

Bytes BytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

ProgramRun RunInFolder(const std::string& program, const std::string& dir) {
  ProgramRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[1]);
    ::close(STDIN_FILENO);
    // The chdir comes first, so a relative program path is resolved from dir.
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  char buf[256];
  // Reads to the end before waiting: a child blocked on a full pipe would never exit.
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n > 0) {
      run.output.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal keeps exit_code at -1.
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

Bytes AdresseDbf(uint8_t year_byte, uint8_t month, uint8_t day) {
  // Little-endian sizes: header 0x0181 = 385 = 32 + 11 * 32 + 1, record 0x02CD = 717 = 716 field
  // bytes + 1.
  Bytes f = {0x03, year_byte, month, day, 0, 0, 0, 0, 0x81, 0x01, 0xCD, 0x02};
  f.resize(32, 0);
  // One 32-byte descriptor: the name 0-filled to 11 bytes, 'C', 4 zero
  // bytes, the size, 15 zero bytes.
  auto descriptor = [&f](const char* name, uint8_t size) {
    Bytes d(32, 0);
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = 'C';
    d[16] = size;
    f.insert(f.end(), d.begin(), d.end());
  };
  descriptor("ANREDE", 0x0A);
  descriptor("NAME", 0x1E);
  descriptor("VORNAME", 0x1E);
  descriptor("STRASSE", 0x28);
  descriptor("LAND", 0x03);
  descriptor("PLZ", 0x05);
  descriptor("ORT", 0x1E);
  descriptor("TEL", 0x1E);
  descriptor("FAX", 0x1E);
  descriptor("MEMO1", 0xFE);
  descriptor("MEMO2", 0xFE);
  f.push_back(0x0D);
  f.push_back(0x1A);
  return f;
}

}  // namespace test
