// A shown file read up to the line limit: a file or pipe of more lines is
// read to the end of the last line shown and no further, so an endless
// pipe ends there; a file of exactly the limit, or a last line without its
// LF, is read whole.
#include "platform/host/shown_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace host {
namespace {

struct LimitCase {
  std::string text;
  uint32_t max_lines;
  std::string kept;
  bool rest_unread;
};

TEST(ShownFile, ReadsUpToTheLineLimit) {
  const LimitCase cases[] = {
      {"a\nb\nc\n", 3, "a\nb\nc\n", false},
      {"a\nb\nc", 3, "a\nb\nc", false},
      {"a\nb\nc\nd", 3, "a\nb\nc\n", true},
      {"a\nb\nc\n\n", 3, "a\nb\nc\n", true},
      {"a\nb\n", 1, "a\n", true},
      {"", 1, "", false},
      {std::string(200000, 'x') + "\nnext\n", 1, std::string(200000, 'x') + "\n", true},
  };
  test::TempDir dir;
  const std::string path = dir.path() + "/text";
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    std::ofstream(path, std::ios::binary) << c.text;
    const ShownFile file = ReadShownFile(path, c.max_lines);
    EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), c.kept);
    EXPECT_EQ(file.rest_unread, c.rest_unread);
    EXPECT_TRUE(file.id.has_value());
  }
}

TEST(ShownFile, AnEndlessPipeEndsAtTheLimit) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const auto old = ::signal(SIGPIPE, SIG_IGN);
  std::thread writer([w = fds[1]] {
    const std::string chunk(100, 'y');
    while (::write(w, chunk.data(), chunk.size()) > 0 && ::write(w, "\n", 1) > 0) {
    }
    ::close(w);
  });
  const ShownFile file = ReadShownFile("/dev/fd/" + std::to_string(fds[0]), kMaxShownLines);
  ::close(fds[0]);
  writer.join();
  ::signal(SIGPIPE, old);
  EXPECT_TRUE(file.rest_unread);
  EXPECT_FALSE(file.id.has_value());
  EXPECT_EQ(file.bytes.size(), size_t{kMaxShownLines} * 101);
}

}  // namespace
}  // namespace host
