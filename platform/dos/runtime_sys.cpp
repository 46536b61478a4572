// The table unit's run time (platform/pc/runtime.h) on DOS itself: the
// system's calls beneath the file bookkeeping (runtime_system.h; the file
// variables and the pending I/O result are platform/pc/runtime_files.cpp,
// which the host build shares), the date and the directory search, and
// the run-time error's report. INT 21h: 3Ch (create), 3Dh (open), 3Fh
// (read), 40h (write), 42h (seek), 3Eh (close), 2Ah (date), 1Ah and 4Eh
// (search), and for a run-time error 40h to handle 1 and 4Ch.
//
// A device error goes through the run time's critical-error handler
// (startup.cpp): it answers fail, the call returns error 83, and the run
// time reports the critical-error base + the critical-error number.
#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/dos/runtime_state.h"
#include "platform/pc/dos.h"
#include "platform/pc/runtime.h"
#include "platform/pc/runtime_system.h"

extern "C" {
volatile uint16_t dos_critical_error;
}

namespace rt {

namespace {

uint8_t dta[43];

// The run time's code for a DOS error: a failed critical error is the
// critical-error base + its number.
int16_t Code(uint16_t dos_error) {
  if (dos_error == pc::kDosFailOnInt24) {
    return static_cast<int16_t>(kCriticalErrorBase + (dos_critical_error & 0xFF));
  }
  return static_cast<int16_t>(dos_error);
}

// A read (3Fh) or write (40h) of count bytes at buf on handle.
[[gnu::noinline]] int16_t Transfer(uint16_t function, int32_t handle, const void* buf,
                                   uint16_t count, uint16_t& done) {
  dos::Regs r;
  r.ax = function;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = count;
  r.dx = dos::Near(buf);
  if (dos::Int21(r)) return Code(r.ax);
  done = r.ax;
  return 0;
}

void Hex4(char* out, uint16_t v) {
  for (int i = 3; i >= 0; --i) {
    const uint16_t d = v & 0xF;
    out[i] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v >>= 4;
  }
}

}  // namespace

[[noreturn]] void RunError(uint8_t code, const void* return_address) {
  // The program's first segment is the load segment, PSP + 10h.
  const uint16_t segment =
      static_cast<uint16_t>(dos::ProgramSegment() - (dos::PspSegment() + 0x10));
  char line[] = "Runtime error 000 at 0000:0000.\r\n";
  line[14] = static_cast<char>('0' + code / 100);
  line[15] = static_cast<char>('0' + code / 10 % 10);
  line[16] = static_cast<char>('0' + code % 10);
  Hex4(line + 21, segment);
  Hex4(line + 26, dos::Near(return_address));
  dos::WriteHandle(1, line, sizeof line - 1);
  dos::Exit(code);
}

namespace sys {

int16_t Create(const char* name, int32_t& handle) {
  dos::Regs r;
  r.ax = 0x3C00;
  r.cx = 0;  // a normal file
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return Code(r.ax);
  handle = r.ax;
  return 0;
}

int16_t Open(const char* name, uint8_t access, int32_t& handle) {
  dos::Regs r;
  r.ax = static_cast<uint16_t>(0x3D00 | access);
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return Code(r.ax);
  handle = r.ax;
  return 0;
}

int16_t Write(int32_t handle, const void* buf, uint16_t count, uint16_t& done) {
  done = 0;
  if (count == 0) return 0;  // a write of 0 bytes would cut the file here
  return Transfer(0x4000, handle, buf, count, done);
}

int16_t Read(int32_t handle, void* buf, uint16_t count, uint16_t& done) {
  return Transfer(0x3F00, handle, buf, count, done);
}

int16_t Seek(int32_t handle, int32_t pos) {
  dos::Regs r;
  r.ax = 0x4200;  // from the start
  r.bx = static_cast<uint16_t>(handle);
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(pos) >> 16);
  r.dx = static_cast<uint16_t>(pos);
  return dos::Int21(r) ? Code(r.ax) : 0;
}

// The end's offset by a seek there (4202h), then back to where the file
// was (4201h gave it).
int16_t Size(int32_t handle, int32_t& size) {
  dos::Regs r;
  r.ax = 0x4201;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r)) return Code(r.ax);
  const uint16_t here_high = r.dx, here_low = r.ax;
  r = dos::Regs{};
  r.ax = 0x4202;
  r.bx = static_cast<uint16_t>(handle);
  if (dos::Int21(r)) return Code(r.ax);
  size = static_cast<int32_t>((uint32_t{r.dx} << 16) | r.ax);
  r = dos::Regs{};
  r.ax = 0x4200;
  r.bx = static_cast<uint16_t>(handle);
  r.cx = here_high;
  r.dx = here_low;
  return dos::Int21(r) ? Code(r.ax) : 0;
}

int16_t Close(int32_t handle) {
  dos::Regs r;
  r.ax = 0x3E00;
  r.bx = static_cast<uint16_t>(handle);
  return dos::Int21(r) ? Code(r.ax) : 0;
}

}  // namespace sys

Date GetDate() {
  dos::Regs r;
  r.ax = 0x2A00;
  dos::Int21(r);
  return Date{r.cx, static_cast<uint8_t>(r.dx >> 8), static_cast<uint8_t>(r.dx)};
}

uint16_t FindFirst(std::string_view path, uint8_t attr) {
  char name[kMaxFileName + 1];
  size_t n = 0;
  for (; n < path.size() && n < kMaxFileName && path[n] != '\0'; ++n) name[n] = path[n];
  name[n] = '\0';
  dos::Regs r;
  r.ax = 0x1A00;  // the search's data area
  r.dx = dos::Near(dta);
  dos::Int21(r);
  r = dos::Regs{};
  r.ax = 0x4E00;
  r.cx = attr;
  r.dx = dos::Near(name);
  if (dos::Int21(r)) return static_cast<uint16_t>(Code(r.ax));
  return 0;
}

}  // namespace rt
