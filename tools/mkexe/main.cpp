// mkexe: writes the DOS EXE of a program linked for the tiny model (see
// mz.h), optionally with a document laid out behind the program's segment.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mkexe/mz.h"

namespace {

constexpr const char* kUsage =
    "usage: mkexe PROGRAM -o EXE [--document FILE [--work BYTES]]\n"
    "Writes the DOS EXE of PROGRAM, an ELF32 i386 executable linked for one\n"
    "64 KB segment at offset 0. With --document, FILE's bytes follow the\n"
    "program's segment in the load module and BYTES of memory are asked for\n"
    "behind them.\n";

constexpr size_t kMaxInput = size_t{1} << 20;  // no EXE comes near 1 MB

// Appends to `out` until end of file without asking for a size first. The limit is tested after
// each read, so `out` can pass 1 MB by at most one buffer before the failure; after a failure it
// may hold a part of the file.
bool ReadAll(const std::string& path, std::vector<uint8_t>& out, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  uint8_t buf[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal came before any byte was read; the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if (out.size() > kMaxInput) {
      why = "larger than 1 MB";
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

// Writes through a temporary file beside the target and a rename, so a
// failure leaves the old file as it was.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string& why) {
  // mkstemp replaces the X's in place, so `temp` then names the real file. It lies in the target's
  // directory because a rename cannot cross file systems.
  std::string temp = path + ".mkexe-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // A write may take fewer bytes than it was given; the next one goes on from `done`.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    done += static_cast<size_t>(n);
  }
  // errno is kept at once, since the calls below may change it.
  const int err = done < bytes.size() ? errno : 0;
  // The mask can only be read by setting it, so it is set and put back. mkstemp makes the file
  // with mode 0600; the fchmod gives it the mode of an ordinary new file, 0644 with a mask of 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The steps run in order and stop at the first failure. The rename comes after a successful
  // close, so an error reported only by close still leaves the old file in place.
  if (err != 0 || ::fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0 ||
      ::rename(temp.c_str(), path.c_str()) != 0) {
    why = std::strerror(err != 0 ? err : errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Status 2 stands for a wrong command line, 1 for a failure in the work itself.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  static const option kOptions[] = {
      {"output", required_argument, nullptr, 'o'}, {"document", required_argument, nullptr, 'd'},
      {"work", required_argument, nullptr, 'w'},   {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};
  std::string output, document;
  long work = 0;
  bool work_given = false;
  int c;
  while ((c = getopt_long(argc, argv, "o:", kOptions, nullptr)) != -1) {
    switch (c) {
      case 'o':
        output = optarg;
        break;
      case 'd':
        document = optarg;
        break;
      case 'w': {
        char* end = nullptr;
        errno = 0;
        work = std::strtol(optarg, &end, 10);
        // Refuses overflow, no digits at all, and trailing text such as "12k". The upper limit is
        // 65,535 paragraphs of 16 bytes, the most the EXE header's 16-bit memory field can ask
        // for.
        if (errno != 0 || end == optarg || *end != '\0' || work < 0 || work > 0xFFFF0) {
          std::fprintf(stderr, "mkexe: --work takes a number of bytes from 0 to 1048560\n");
          return Usage();
        }
        work_given = true;
        break;
      }
      case 'h':
        std::fputs(kUsage, stdout);
        return 0;
      case 'V':
        std::puts("mkexe 1.0");
        return 0;
      default:
        return Usage();
    }
  }
  // Exactly one operand has to be left after the options.
  if (optind + 1 != argc || output.empty()) return Usage();
  if (work_given && document.empty()) {
    std::fprintf(stderr, "mkexe: --work is for a program with --document\n");
    return Usage();
  }
  const std::string input = argv[optind];

  std::string why;
  std::vector<uint8_t> elf, doc;
  if (!ReadAll(input, elf, why)) {
    std::fprintf(stderr, "mkexe: %s: %s\n", input.c_str(), why.c_str());
    return 1;
  }
  if (!document.empty() && !ReadAll(document, doc, why)) {
    std::fprintf(stderr, "mkexe: %s: %s\n", document.c_str(), why.c_str());
    return 1;
  }
  // MakeExe takes an empty document to mean none, so without this check the EXE would be written
  // without one and no word said.
  if (!document.empty() && doc.empty()) {
    std::fprintf(stderr, "mkexe: %s: the document is empty\n", document.c_str());
    return 1;
  }
  try {
    const mkexe::Layout exe = mkexe::MakeExe(mkexe::ReadElf(elf), doc, static_cast<uint32_t>(work));
    if (!WriteAll(output, exe.file, why)) {
      std::fprintf(stderr, "mkexe: %s: %s\n", output.c_str(), why.c_str());
      return 1;
    }
  } catch (const mkexe::Error& e) {
    std::fprintf(stderr, "mkexe: %s: %s\n", input.c_str(), e.what());
    return 1;
  }
  return 0;
}
