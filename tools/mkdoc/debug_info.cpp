/*
 * Decides from an ELF image's section headers whether it holds a symbol table or debug sections,
 * and strips an image by running objcopy on it. The check works on the bytes in memory, with the
 * class byte choosing the 32-bit or 64-bit header structures. Stripping goes through two temporary
 * files: the image is written to one, the child process is waited for, and the result is read back
 * from the other. The two public functions share no state, and stripping does not repeat the
 * check.
 */
#include "tools/mkdoc/debug_info.h"

#include <elf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/mkdoc/error.h"
#include "tools/mkdoc/files.h"

extern char** environ;

namespace mkdoc {
namespace {

template <class T>
bool ReadAt(std::span<const uint8_t> image, uint64_t offset, T& out) {
  // Testing the offset first keeps the subtraction from wrapping. With 100 bytes, offset 90 and a
  // 64-byte T, 10 < 64 gives false. The copy also lets T start at an unaligned offset.
  if (offset > image.size() || image.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, image.data() + offset, sizeof(T));
  return true;
}

template <class Ehdr, class Shdr>
bool HasStrippableSections(std::span<const uint8_t> image) {
  Ehdr eh;
  if (!ReadAt(image, 0, eh) || eh.e_shoff == 0 || eh.e_shentsize != sizeof(Shdr)) return false;
  uint64_t count = eh.e_shnum;
  uint64_t names_index = eh.e_shstrndx;
  if (count == 0 || names_index == SHN_XINDEX) {
    // Extended numbering: section 0 holds the real figures.
    Shdr first;
    if (!ReadAt(image, eh.e_shoff, first)) return false;
    if (count == 0) count = first.sh_size;
    if (names_index == SHN_XINDEX) names_index = first.sh_link;
  }
  // Bounds the loop below by what the image could hold, and keeps index * sizeof(Shdr) within the
  // image's size.
  if (count > image.size() / sizeof(Shdr)) return false;
  Shdr names;
  if (names_index >= count || !ReadAt(image, eh.e_shoff + names_index * sizeof(Shdr), names))
    return false;
  // The view below reads the name table in place, without ReadAt, so its whole extent must lie
  // inside the image.
  if (names.sh_offset > image.size() || image.size() - names.sh_offset < names.sh_size)
    return false;
  const std::string_view table(reinterpret_cast<const char*>(image.data() + names.sh_offset),
                               names.sh_size);

  for (uint64_t i = 0; i < count; ++i) {
    Shdr sh;
    if (!ReadAt(image, eh.e_shoff + i * sizeof(Shdr), sh)) return false;
    if (sh.sh_type == SHT_SYMTAB) return true;
    // A name offset outside the table skips this section only; later ones can still match.
    if (sh.sh_name >= table.size()) continue;
    std::string_view name = table.substr(sh.sh_name);
    name = name.substr(0, name.find('\0'));
    if (name.starts_with(".debug") || name.starts_with(".zdebug")) return true;
  }
  return false;
}

// ReadAt copies header fields without swapping bytes, so only images in this byte order can be
// read.
constexpr unsigned char kNativeData =
    std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// A temporary file that is removed with its owner.
class TempFile {
 public:
  TempFile() {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/mkdoc-strip.XXXXXX";
    // mkstemp fills in the X's within path_ itself, and the file stays in place, empty, for later
    // use by name.
    const int fd = ::mkstemp(path_.data());
    if (fd < 0)
      throw Error("cannot make a temporary file in " + path_ + ": " + std::strerror(errno));
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

bool CarriesDebugInfo(std::span<const uint8_t> image) {
  if (image.size() < EI_NIDENT || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0) return false;
  if (image[EI_DATA] != kNativeData) return false;
  if (image[EI_CLASS] == ELFCLASS64) return HasStrippableSections<Elf64_Ehdr, Elf64_Shdr>(image);
  if (image[EI_CLASS] == ELFCLASS32) return HasStrippableSections<Elf32_Ehdr, Elf32_Shdr>(image);
  return false;
}

std::vector<uint8_t> StripDebugInfo(std::span<const uint8_t> image, const std::string& name) {
  // Declared before anything that can throw, so both files are removed on every way out.
  const TempFile in, out;
  WriteFile(in.path(), image, 0600);
  const char* argv[] = {"objcopy", "--strip-all", in.path().c_str(), out.path().c_str(), nullptr};
  pid_t pid;
  const int rc =
      ::posix_spawnp(&pid, "objcopy", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (rc == ENOENT) {
    throw Error(name +
                " carries debug information, and objcopy (GNU binutils) is not there to strip it; "
                "install binutils, or attach the viewer as it is with --keep-debug");
  }
  if (rc != 0)
    throw Error(std::string("cannot start objcopy to strip ") + name + ": " + std::strerror(rc));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR)
      throw Error(std::string("cannot wait for objcopy: ") + std::strerror(errno));
  }
  // A child ended by a signal counts as a failure too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw Error("objcopy could not strip " + name + " (--keep-debug attaches the viewer as it is)");
  }
  return ReadFile(out.path());
}

}  // namespace mkdoc
