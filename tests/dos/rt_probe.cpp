// rt_probe (host) and RTPROBE.EXE (DOS): one source, built for both, that
// calls the table unit's run time through platform/pc/runtime.h alone and
// writes what every call reports into PROBE.TXT, one line per step, with
// the run time's own file operations. The two builds' files are compared
// byte for byte. It expects DATA.TXT and the directory SUB beside it. Its
// last step releases a block with the wrong size: run-time error 204.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/pc/runtime.h"

namespace {

rt::File out;

void Line(std::string_view step, long value) {
  char text[80];
  size_t n = 0;
  for (char c : step) text[n++] = c;
  text[n++] = '=';
  char digits[12];
  size_t d = 0;
  const bool negative = value < 0;
  unsigned long v =
      negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) text[n++] = '-';
  while (d > 0) text[n++] = digits[--d];
  text[n++] = '\r';
  text[n++] = '\n';
  const int16_t pending = rt::InOutRes();  // the probe's own write must not hide a result
  rt::BlockWrite(out, text, static_cast<uint16_t>(n));
  rt::SetInOutRes(pending);
}

void Result(std::string_view step) { Line(step, rt::IOResult()); }

}  // namespace

int main() {
  rt::Assign(out, "PROBE.TXT");
  rt::Rewrite(out);
  if (rt::IOResult() != 0) return 1;

  // A file variable that was never bound.
  rt::File f;
  std::memset(&f, 0xEE, sizeof f);
  rt::BlockWrite(f, "x", 1);
  Result("write-unopened");
  rt::Rewrite(f);
  Result("rewrite-unbound");

  rt::Assign(f, "NODIR\\NEW.TXT");
  rt::Rewrite(f);
  Result("rewrite-no-directory");
  Line("open-after-failure", rt::IsOpen(f));
  rt::Assign(f, "SUB");
  rt::Rewrite(f);
  Result("rewrite-a-directory");

  // Write, seek, read back; a short read.
  rt::Assign(f, "WORK.TXT");
  rt::Rewrite(f);
  Result("rewrite");
  Line("open", rt::IsOpen(f));
  rt::BlockWrite(f, "0123456789", 10);
  Result("write");
  rt::BlockWrite(f, "", 0);
  Result("write-nothing");
  char buf[8] = {};
  rt::Seek(f, 2);
  rt::BlockRead(f, buf, 4);
  Result("read");
  Line("read-bytes", std::memcmp(buf, "2345", 4) == 0);
  rt::Seek(f, 8);
  rt::BlockRead(f, buf, 4);
  Result("read-short");
  Line("short-read-bytes", std::memcmp(buf, "89", 2) == 0);

  // The pending result: a failure stays until it is queried, a success
  // leaves it, a later failure replaces it.
  rt::Close(f);
  Result("close");
  rt::Close(f);
  rt::Seek(f, 0);
  Line("pending-after-failures", rt::InOutRes());
  rt::Assign(f, "WORK.TXT");
  rt::Rewrite(f);
  Result("pending-kept-over-a-success");
  Result("pending-reset");
  rt::SetInOutRes(7);
  rt::Close(f);
  Result("close-keeps-set-result");
  rt::Assign(f, "WORK.TXT");
  rt::Rewrite(f);
  rt::Rewrite(f);  // an open file is closed first
  Result("rewrite-open-file");
  rt::Close(f);
  Result("close-again");

  // The directory search.
  struct {
    const char* name;
    const char* path;
    uint8_t attr;
  } const searches[] = {
      {"find-file", "DATA.TXT", 0x27},
      {"find-any-case", "data.txt", 0x00},
      {"find-none", "NOPE.TXT", 0x27},
      {"find-no-directory", "NODIR\\X.TXT", 0x27},
      {"find-dir-as-file", "SUB", 0x27},
      {"find-dir", "SUB", 0x10},
      {"find-star", "*.TXT", 0x27},
      {"find-question", "D?TA.TXT", 0x27},
      {"find-in-sub", "SUB\\INNER.TXT", 0x27},
  };
  for (const auto& s : searches) Line(s.name, rt::FindFirst(s.path, s.attr));

  // The heap: blocks come and go; a released block's room is used again.
  const rt::Site site{0x0009, 0x0001};
  void* a = rt::GetMem(100, site);
  void* b = rt::GetMem(200, site);
  Line("blocks-apart", a != b);
  std::memset(a, 1, 100);
  std::memset(b, 2, 200);
  rt::FreeMem(a, 100, site);
  void* c = rt::GetMem(40, site);
  std::memset(c, 3, 40);
  Line("block-kept", static_cast<unsigned char*>(b)[199] == 2);
  rt::FreeMem(c, 40, site);
  rt::FreeMem(b, 200, site);
  void* d = rt::GetMem(300, site);
  Line("block-after-release", d != nullptr);
  rt::Close(out);
  rt::FreeMem(d, 301, site);  // not the size it was allocated with
  return 0;
}
