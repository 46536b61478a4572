// Runs a fuzz target's entry point over every file of the folders named on
// the command line, with the ordinary compiler: `make test` replays each
// target's seeds and its kept corpus this way. A folder that is missing or
// holds no input fails the run, so a replay always has something to show;
// an input that crashes the target ends the run with the crash.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Replays every regular file of dir but its README; -1 when dir cannot be
// read.
int ReplayFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return -1;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : it) {
    if (entry.is_regular_file() && entry.path().filename() != "README.md")
      files.push_back(entry.path());
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return -1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", file.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return static_cast<int>(files.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int n = ReplayFolder(argv[i]);
    if (n < 0) {
      std::printf("%s: no such folder\n", argv[i]);
      status = 1;
    } else if (n == 0) {
      std::printf("%s: no input\n", argv[i]);
      status = 1;
    } else {
      std::printf("%s: replayed %d inputs\n", argv[i], n);
    }
  }
  return status;
}
