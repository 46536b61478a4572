/*
 * Reads stretches of a regular file through a descriptor held for the object's life, and reports
 * failures as ReadError. FileWindow lays a document's own offsets over part of such a file and
 * refills its one buffer on each Fetch that lies inside the document. The window keeps only a
 * reference, so the file must outlive it, and the bytes of a Stretch hold only until the next such
 * Fetch.
 */
#include "platform/host/self_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

[[noreturn]] void Fail(const std::string& path, const char* what, int err) {
  throw ReadError("cannot read " + path + ": " + what + ": " + std::strerror(err));
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) Fail(path, "open", errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // close may overwrite errno, so it is saved first. The descriptor has to be closed here
    // because the destructor does not run when the constructor throws.
    const int err = errno;
    ::close(fd_);
    Fail(path, "fstat", err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw ReadError("cannot read " + path + ": not a regular file");
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

void ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    // pread may deliver fewer bytes than asked, so each round goes on at offset + done. It leaves
    // the descriptor's file position alone.
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path_, "pread", errno);
    }
    if (n == 0)
      throw ReadError("cannot read " + path_ +
                      ": the file ends early (it changed while it was shown)");
    done += static_cast<size_t>(n);
  }
}

FileWindow::FileWindow(const ReadOnlyFile& file, uint64_t offset, uint64_t length)
    : file_(file), offset_(offset), length_(static_cast<uint32_t>(length)) {
  // Subtracting avoids a sum that could wrap, and the first test keeps the subtraction from going
  // below zero. In a file of 100 bytes, offset 90 with length 20 fails because 20 > 10.
  if (offset > file.Size() || length > file.Size() - offset) {
    throw ReadError("cannot read " + file.Path() + ": the document does not lie inside the file");
  }
  if (length > UINT32_MAX)
    throw ReadError("cannot read " + file.Path() + ": the document is larger than 4 GB");
  // A document shorter than kWindow gets a buffer of just its length. The bytes start
  // uninitialized because ReadAt fills them before Fetch hands them out.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(std::min(kWindow, length_));
}

pc::Stretch FileWindow::Fetch(uint32_t at) {
  if (at >= length_) return {};
  const uint32_t begin = pc::WindowStart(at, length_, kWindow, kLookBehind);
  const uint32_t n = std::min(kWindow, length_ - begin);
  file_.ReadAt(offset_ + begin, std::span<uint8_t>(buffer_.get(), n));
  ++reads_;
  return {begin, std::span<const uint8_t>(buffer_.get(), n)};
}

const ReadOnlyFile& SelfImage() {
  // Should the open throw, the static stays unset and the next call tries again.
  static const ReadOnlyFile image("/proc/self/exe");
  return image;
}

}  // namespace host
