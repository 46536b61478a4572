#include "programs/viewer/streamed_text.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace viewer_program {
namespace {

constexpr size_t kChunk = size_t{1} << 16;
// Far more than any text the viewer can show; it keeps an endless input
// such as /dev/zero from running until memory is gone.
constexpr size_t kMaxWholeBytes = size_t{256} << 20;
// What is taken in at one time between keys, so that keys stay quick: at
// most this many reads, and no more once this time has gone (a read of a
// text with many characters outside ASCII takes some milliseconds to
// encode).
constexpr int kReadsBetweenKeys = 16;
constexpr std::chrono::milliseconds kTakeTime{8};

[[noreturn]] void Fail(const std::string& name, const char* why) {
  throw host::ShownFileError("cannot read " + name + ": " + why);
}

// One read of up to n bytes into out; 0 at the end. Throws on an error.
size_t ReadInto(int fd, std::vector<uint8_t>& out, size_t n, const std::string& name) {
  const size_t at = out.size();
  out.resize(at + n);
  for (;;) {
    const ssize_t got = ::read(fd, out.data() + at, n);
    if (got >= 0) {
      out.resize(at + static_cast<size_t>(got));
      return static_cast<size_t>(got);
    }
    if (errno != EINTR) {
      out.resize(at);
      Fail(name, std::strerror(errno));
    }
  }
}

}  // namespace

ShownInput::~ShownInput() {
  if (owned && fd >= 0) ::close(fd);
}

void OpenShownInput(const std::string& path, ShownInput& input) {
  const bool stdin_wanted = path.empty() || path == "-";
  const std::string name = stdin_wanted ? "standard input" : path;
  input.fd = stdin_wanted ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (input.fd < 0) Fail(name, std::strerror(errno));
  input.owned = !stdin_wanted;
  struct stat st {};
  if (::fstat(input.fd, &st) != 0) Fail(name, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail(name, std::strerror(EISDIR));
  if (S_ISREG(st.st_mode)) {
    input.id = host::FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  input.ended = ReadInto(input.fd, input.first, kChunk, name) == 0;
  // A file that a read did not fill has most likely ended: the next read
  // (which does not wait) says so, and a short text shows as whole at once.
  if (input.id && !input.ended && input.first.size() < kChunk) {
    input.ended = ReadInto(input.fd, input.first, kChunk, name) == 0;
  }
}

std::vector<uint8_t> ReadRest(ShownInput& input, const std::string& name) {
  std::vector<uint8_t> all = std::move(input.first);
  if (input.ended) return all;
  while (ReadInto(input.fd, all, kChunk, name) > 0) {
    if (all.size() > kMaxWholeBytes) Fail(name, "larger than 256 MB");
  }
  input.ended = true;
  return all;
}

size_t FirstScreenBytes(std::span<const uint8_t> first, int rows) {
  if (rows <= 0) return first.size();
  auto at = first.begin();
  for (int line = 0; line < rows; ++line) {
    at = std::find(at, first.end(), '\n');
    if (at == first.end()) return first.size();
    ++at;
  }
  return static_cast<size_t>(at - first.begin());
}

StreamedText::StreamedText(ShownInput& input, mkdoc::TextStream& stream, viewer::Document& doc,
                           size_t taken)
    : input_(input), stream_(stream), doc_(doc), held_from_(std::min(taken, input.first.size())) {
  watch_.fd = input_.fd;
  if (held_from_ < input_.first.size() && !stream_.Full()) {
    // A file is always ready to be read; a pipe may not be, so the watch
    // takes a pipe of its own that is, until the held bytes are in.
    if (!input_.id && ::pipe2(ready_, O_CLOEXEC) == 0) {
      const char byte = 0;
      if (::write(ready_[1], &byte, 1) == 1) watch_.fd = ready_[0];
    }
    watch_.armed = true;
    doc_.Grow(stream_.Bytes());
    return;
  }
  held_from_ = input_.first.size();
  ended_ = input_.ended || stream_.Full();
  if (input_.ended && !stream_.Full()) stream_.Finish();
  doc_.Grow(stream_.Bytes());
  watch_.armed = !ended_;
}

StreamedText::~StreamedText() {
  for (int fd : ready_) {
    if (fd >= 0) ::close(fd);
  }
}

void StreamedText::TakeHeld() {
  stream_.Add(std::span<const uint8_t>(input_.first).subspan(held_from_));
  held_from_ = 0;
  std::vector<uint8_t>().swap(input_.first);
  if (input_.ended && !stream_.Full()) stream_.Finish();
  ended_ = input_.ended || stream_.Full();
  watch_.fd = input_.fd;
  for (int& fd : ready_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StreamedText::Grown() { doc_.Grow(stream_.Bytes()); }

bool StreamedText::ReadOnce(bool wait) {
  if (held_from_ < input_.first.size()) {
    TakeHeld();
    return true;
  }
  if (ended_) return false;
  if (!wait) {
    struct pollfd p = {input_.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
  }
  std::vector<uint8_t> bytes;
  size_t got = 0;
  try {
    got = ReadInto(input_.fd, bytes, kChunk, "");
  } catch (const host::ShownFileError&) {
    got = 0;  // an input that fails ends the text there
  }
  if (got == 0) {
    stream_.Finish();
    ended_ = true;
    input_.ended = true;
  } else {
    stream_.Add(bytes);
    ended_ = stream_.Full();
  }
  return true;
}

bool StreamedText::Stopped() {
  if (!stream_.Full()) return false;
  if (stream_.Refused() || held_from_ < input_.first.size()) return true;
  if (input_.ended) return false;
  // The limit came with the end of a line: one more read, if it need not
  // wait, tells whether anything follows.
  struct pollfd p = {input_.fd, POLLIN, 0};
  if (::poll(&p, 1, 0) != 1) return true;
  std::vector<uint8_t> next;
  try {
    return ReadInto(input_.fd, next, 1, "") != 0;
  } catch (const host::ShownFileError&) {
    return true;
  }
}

bool StreamedText::Take() {
  const uint32_t before = stream_.Lines();
  const bool was_ended = ended_;
  const auto until = std::chrono::steady_clock::now() + kTakeTime;
  for (int i = 0; i < kReadsBetweenKeys && ReadOnce(false); ++i) {
    if (std::chrono::steady_clock::now() >= until) break;
  }
  watch_.armed = !ended_;
  if (stream_.Lines() != before) Grown();
  return stream_.Lines() != before || ended_ != was_ended;
}

bool StreamedText::WaitMore() {
  const uint32_t before = stream_.Lines();
  while (stream_.Lines() == before && ReadOnce(true)) {
  }
  watch_.armed = !ended_;
  if (stream_.Lines() == before) return false;
  Grown();
  return true;
}

void StreamedText::ReadAll() {
  while (WaitMore()) {
  }
}

}  // namespace viewer_program
