// DEVTRAP [RULE...] [/D:FOLDER] PROGRAM [TAIL]: runs the DOS program PROGRAM (a full
// path) with TAIL as its command tail, as the standard printer and as a
// disk that fails where the rules say. Without a tail of its own it reads
// the same words from the file DEVTRAP.CFG (so that a program that starts
// it without a tail, KEYDRIVE, can use it).
//
// The printer: INT 21h function 05h and writes to handle 4 (40h) are
// served here and their bytes appended to PRINTED.OUT in the current folder;
// every other call goes on to DOS. A rule raises a critical error (INT
// 24h) instead of a call, as DOS does for a device that fails, with the
// device-error number DOS passes in the low byte of DI, AH as DOS sets it
// (character or disk device, a write, the area, fail, retry and ignore
// allowed), AL the drive (C:) and BP:SI a device header. The handler's
// answer decides: fail (3) and abort (2) fail the call (carry set, AX 83,
// nothing written; function 05h has no result and drops its byte), ignore
// (0) lets it pass as done, retry (1) raises the error again, three times
// at most.
//   /P:CC    every write to the printer (handle 4)
//   /5:CC    every character printed with function 05h
//   /C:N:CC  the N-th create (3Ch, 5Ah unique, 5Bh new)
//   /W:N:CC  the N-th write to a file (40h on a handle of 5 or more)
// CC is the device-error number in hexadecimal (00 write-protected, 02
// not ready, 0A write fault, ...), N counts from 1. /D:FOLDER (ending in
// a backslash) puts DEVTRAP's two files there instead (for a program run on a
// full disk).
//
// Only the calls of PROGRAM (and of what it starts) count: not DEVTRAP's
// own nor those of the program that started DEVTRAP (KEYDRIVE writing its
// records). DEVTRAP.LOG gets one line for each critical error raised
// ("critical 40 02 B9 by program -> 3": the function, the error number,
// AH, whether the handler was the program's own or the one in the PSP of
// the calling program, the answer), "bell" for each bell the BIOS was
// asked to ring (INT 10h 0E07h) before the next line, "exit CC vector
// kept|changed" at each end of a program (21h/4Ch: the exit code, and
// whether the INT 24h vector is the one DOS keeps in the program's PSP
// and puts back), and at the end "after vector kept|changed": whether the
// vector is the one before PROGRAM ran. DEVTRAP ends with PROGRAM's exit
// code; a usage error or a failure prints one line and ends with 255.
#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/dos/far.h"

extern "C" {
void DevTrapHook21();
void DevTrapHook10();
extern uint16_t devtrap_old21[2];
extern uint16_t devtrap_old10[2];
extern uint16_t devtrap_frame_ss;
extern uint16_t devtrap_frame_sp;
extern volatile uint16_t devtrap_bells;
uint8_t DevTrap21();
}

namespace {

// The caller's registers as DevTrapHook21 leaves them on its stack.
struct [[gnu::packed]] Frame {
  uint16_t es, ds;
  uint32_t edi, esi, ebp, esp, ebx, edx, ecx, eax;
  uint16_t ip, cs, flags;
};

// A character device's header as DOS passes it in BP:SI: the printer's.
struct [[gnu::packed]] DeviceHeader {
  uint32_t next = 0xFFFFFFFF;
  uint16_t attribute = 0x8000;  // a character device
  uint16_t strategy = 0, interrupt = 0;
  char name[8] = {'P', 'R', 'N', ' ', ' ', ' ', ' ', ' '};
};
DeviceHeader printer_header;

struct Rule {
  char kind = 0;     // P, 5, C, W
  uint16_t nth = 0;  // 0: every call
  uint8_t code = 0;
};
Rule rules[8];
unsigned rule_count = 0;
uint16_t counts[4];  // calls so far: printer writes, 05h, creates, file writes

uint16_t own_psp = 0;
uint16_t parent_psp = 0;
uint16_t capture = 0;
char log[4096];
uint16_t log_length = 0;
uint16_t bells_logged = 0;
uint8_t buffer[512];
const char* folder = "";  // of DEVTRAP's files

// FOLDER and name, 0-ended, in a buffer of its own.
const char* InFolder(const char* name) {
  static char path[80];
  size_t n = 0;
  for (const char* p = folder; *p != '\0' && n + 1 < sizeof path; ++p) path[n++] = *p;
  for (const char* p = name; *p != '\0' && n + 1 < sizeof path; ++p) path[n++] = *p;
  path[n] = '\0';
  return path;
}

[[noreturn]] void Fail(const char* what) {
  static const char prefix[] = "DEVTRAP: ";
  dos::WriteHandle(1, prefix, sizeof prefix - 1);
  uint16_t n = 0;
  while (what[n] != '\0') ++n;
  dos::WriteHandle(1, what, n);
  dos::WriteHandle(1, "\r\n", 2);
  dos::Exit(255);
}

void Text(const char* s) {
  while (*s != '\0' && log_length < sizeof log) log[log_length++] = *s++;
}
void Hex2(uint8_t v) {
  const char digits[] = "0123456789ABCDEF";
  const char t[3] = {digits[v >> 4], digits[v & 0xF], '\0'};
  Text(t);
}
// The bells rung since the last line, each a line of its own.
void Bells() {
  while (bells_logged != devtrap_bells) {
    Text("bell\r\n");
    ++bells_logged;
  }
}

uint16_t CurrentPsp() {
  dos::Regs r;
  r.ax = 0x6200;
  dos::Int21(r);
  return r.bx;
}
void SetPsp(uint16_t psp) {
  dos::Regs r;
  r.ax = 0x5000;
  r.bx = psp;
  dos::Int21(r);
}

void GetVector(uint8_t n, uint16_t (&v)[2]) {
  uint16_t ax = static_cast<uint16_t>(0x3500 | n);
  uint16_t bx = 0;
  uint16_t es;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %w2\n\tpopw %%es"
               : "+a"(ax), "+b"(bx), "=r"(es)
               :
               : "memory");
  v[0] = bx;
  v[1] = es;
}
void SetVector(uint8_t n, uint16_t segment, uint16_t offset) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | n);
  asm volatile("pushw %%ds\n\tmovw %w1, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "r"(segment), "d"(offset)
               : "memory");
}

// Whether the INT 24h vector is the one DOS keeps in the PSP (offset 12h).
bool VectorIsPsps(uint16_t psp) {
  uint16_t v[2];
  GetVector(0x24, v);
  return v[0] == dos::PeekWord(psp, 0x12) && v[1] == dos::PeekWord(psp, 0x14);
}

// Appends count bytes at segment:offset to PRINTED.OUT, DEVTRAP's file.
void Capture(uint16_t segment, uint16_t offset, uint16_t count, uint16_t caller_psp) {
  SetPsp(own_psp);
  while (count > 0) {
    const uint16_t n = count < sizeof buffer ? count : sizeof buffer;
    dos::FarRead(buffer, segment, offset, n);
    if (dos::WriteHandle(capture, buffer, n) != n) {
      Text("capture failed\r\n");
      break;
    }
    offset = static_cast<uint16_t>(offset + n);
    count = static_cast<uint16_t>(count - n);
  }
  SetPsp(caller_psp);
}

// The rule for the next call of a kind, counted; none: nullptr.
const Rule* NextCall(char kind, unsigned index) {
  const uint16_t n = ++counts[index];
  for (unsigned i = 0; i < rule_count; ++i) {
    if (rules[i].kind == kind && (rules[i].nth == 0 || rules[i].nth == n)) return &rules[i];
  }
  return nullptr;
}

// Raises INT 24h as DOS does for the call, until the answer is not retry
// or three raises are made; returns the last answer.
uint8_t RaiseCritical(uint8_t function, const Rule& rule, bool printer, uint16_t caller_psp) {
  // Fail, retry and ignore allowed, a write; a disk's area: the directory
  // for a create, the data for a write.
  uint8_t ah = 0x38 | 0x01;
  if (printer) {
    ah |= 0x80;
  } else {
    ah |= function == 0x40 ? 0x06 : 0x04;
  }
  uint8_t answer = 3;
  for (int tries = 0; tries < 3; ++tries) {
    Bells();
    const bool own = !VectorIsPsps(caller_psp);
    uint32_t ax = static_cast<uint32_t>(ah << 8 | (printer ? 0 : 2));
    uint32_t di = rule.code;
    uint32_t si = dos::Near(&printer_header);
    // BP:SI the device header, in DEVTRAP's segment (DS).
    asm volatile("pushl %%ebp\n\tmovw %%ds, %%bp\n\tint $0x24\n\tpopl %%ebp"
                 : "+a"(ax), "+D"(di), "+S"(si)
                 :
                 : "memory", "ebx", "ecx", "edx");
    answer = static_cast<uint8_t>(ax);
    Text("critical ");
    Hex2(function);
    Text(" ");
    Hex2(rule.code);
    Text(" ");
    Hex2(ah);
    Text(own ? " by program -> " : " by system -> ");
    const char digit[2] = {static_cast<char>('0' + (answer & 7)), '\0'};
    Text(digit);
    Text("\r\n");
    if (answer != 1) break;
  }
  return answer;
}

void SetCarry(Frame& f, bool on) {
  f.flags = static_cast<uint16_t>(on ? f.flags | 1 : f.flags & ~1);
}

// A call failed after the handler's answer: carry, AX 83.
void FailCall(Frame& f) {
  f.eax = (f.eax & 0xFFFF0000u) | 83;
  SetCarry(f, true);
}

// Skips 0x20 and returns the next word's end, its characters 0-ended.
char* Word(char*& p) {
  while (*p == ' ') ++p;
  char* w = p;
  while (*p != '\0' && *p != ' ') ++p;
  if (*p == ' ') *p++ = '\0';
  return w;
}

uint8_t HexValue(const char*& p) {
  uint8_t v = 0;
  for (int i = 0; i < 2; ++i, ++p) {
    const char c = *p;
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (d < 0) Fail("a device-error number is two hexadecimal digits");
    v = static_cast<uint8_t>(v << 4 | d);
  }
  return v;
}

// "/K:CC" or "/K:N:CC".
Rule ParseRule(const char* w) {
  Rule r;
  r.kind = w[1] >= 'a' && w[1] <= 'z' ? static_cast<char>(w[1] - 'a' + 'A') : w[1];
  if ((r.kind != 'P' && r.kind != '5' && r.kind != 'C' && r.kind != 'W') || w[2] != ':')
    Fail("usage: DEVTRAP [/P:CC] [/5:CC] [/C:N:CC] [/W:N:CC] [/D:FOLDER] PROGRAM [TAIL]");
  const char* p = w + 3;
  if (r.kind == 'C' || r.kind == 'W') {
    while (*p >= '0' && *p <= '9') r.nth = static_cast<uint16_t>(r.nth * 10 + (*p++ - '0'));
    if (r.nth == 0 || *p++ != ':') Fail("a create or write rule is /C:N:CC or /W:N:CC");
  }
  r.code = HexValue(p);
  if (*p != '\0') Fail("a device-error number is two hexadecimal digits");
  return r;
}

}  // namespace

uint8_t DevTrap21() {
  Frame f;
  dos::FarRead(&f, devtrap_frame_ss, devtrap_frame_sp, sizeof f);
  const uint8_t function = static_cast<uint8_t>(f.eax >> 8);
  const uint16_t handle = static_cast<uint16_t>(f.ebx);
  const bool printer_write = function == 0x40 && handle == 4;
  const bool create = function == 0x3C || function == 0x5A || function == 0x5B;
  if (function != 0x05 && !create && function != 0x40 && function != 0x4C) return 0;
  const uint16_t caller = CurrentPsp();
  if (caller == own_psp || caller == parent_psp) return 0;
  uint8_t served = 0;
  if (function == 0x4C) {
    Bells();
    Text("exit ");
    Hex2(static_cast<uint8_t>(f.eax));
    Text(VectorIsPsps(caller) ? " vector kept\r\n" : " vector changed\r\n");
  } else if (function == 0x05) {
    const Rule* rule = NextCall('5', 1);
    if (rule == nullptr || RaiseCritical(0x05, *rule, true, caller) == 0) {
      const uint8_t ch = static_cast<uint8_t>(f.edx);
      SetPsp(own_psp);
      dos::WriteHandle(capture, &ch, 1);
      SetPsp(caller);
    }
    served = 1;
  } else if (printer_write) {
    const Rule* rule = NextCall('P', 0);
    const uint16_t count = static_cast<uint16_t>(f.ecx);
    if (rule != nullptr && RaiseCritical(0x40, *rule, true, caller) != 0) {
      FailCall(f);
    } else {
      Capture(f.ds, static_cast<uint16_t>(f.edx), count, caller);
      f.eax = (f.eax & 0xFFFF0000u) | count;
      SetCarry(f, false);
    }
    served = 1;
  } else {
    if (!create && handle < 5) return 0;
    const Rule* rule = create ? NextCall('C', 2) : NextCall('W', 3);
    if (rule == nullptr) return 0;
    if (RaiseCritical(function, *rule, false, caller) == 0) return 0;  // ignored: DOS does it
    FailCall(f);
    served = 1;
  }
  if (served) dos::FarWrite(devtrap_frame_ss, devtrap_frame_sp, &f, sizeof f);
  return served;
}

int main() {
  static char tail[128];
  const uint16_t psp = dos::PspSegment();
  const uint8_t length = dos::PeekByte(psp, 0x80);
  uint16_t n = 0;
  for (; n < length && n < 127; ++n) {
    const char ch = static_cast<char>(dos::PeekByte(psp, static_cast<uint16_t>(0x81 + n)));
    if (ch == '\r') break;
    tail[n] = ch;
  }
  tail[n] = '\0';
  char* p = tail;
  while (*p == ' ') ++p;
  if (*p == '\0') {
    // No tail: the words of DEVTRAP.CFG, up to its first line end.
    dos::Regs r;
    r.ax = 0x3D00;
    r.dx = dos::Near("DEVTRAP.CFG");
    if (dos::Int21(r)) Fail("no tail and no DEVTRAP.CFG");
    const uint16_t cfg = r.ax;
    r = dos::Regs{};
    r.ax = 0x3F00;
    r.bx = cfg;
    r.cx = sizeof tail - 1;
    r.dx = dos::Near(tail);
    if (dos::Int21(r)) Fail("cannot read DEVTRAP.CFG");
    tail[r.ax] = '\0';
    for (char* c = tail; *c != '\0'; ++c) {
      if (*c == '\r' || *c == '\n') *c = '\0';
    }
    dos::Regs c;
    c.ax = 0x3E00;
    c.bx = cfg;
    dos::Int21(c);
    p = tail;
  }
  char* program = Word(p);
  while (program[0] == '/') {
    if ((program[1] == 'D' || program[1] == 'd') && program[2] == ':') {
      folder = program + 3;
    } else {
      if (rule_count == sizeof rules / sizeof rules[0]) Fail("too many rules");
      rules[rule_count++] = ParseRule(program);
    }
    program = Word(p);
  }
  if (program[0] == '\0')
    Fail("usage: DEVTRAP [/P:CC] [/5:CC] [/C:N:CC] [/W:N:CC] [/D:FOLDER] PROGRAM [TAIL]");
  while (*p == ' ') ++p;

  own_psp = psp;
  parent_psp = dos::PeekWord(psp, 0x16);
  dos::Regs r;
  r.ax = 0x3C00;
  r.dx = dos::Near(InFolder("PRINTED.OUT"));
  if (dos::Int21(r)) Fail("cannot create PRINTED.OUT");
  capture = r.ax;

  uint16_t before[2];
  GetVector(0x24, before);
  GetVector(0x21, devtrap_old21);
  GetVector(0x10, devtrap_old10);
  const uint16_t seg = dos::ProgramSegment();
  if (dos::ShrinkMemory(0) != 0) Fail("cannot shrink its memory");
  SetVector(0x10, seg, dos::Near(reinterpret_cast<const void*>(&DevTrapHook10)));
  SetVector(0x21, seg, dos::Near(reinterpret_cast<const void*>(&DevTrapHook21)));
  const uint16_t error = dos::Exec(program, p);
  SetVector(0x21, devtrap_old21[1], devtrap_old21[0]);
  SetVector(0x10, devtrap_old10[1], devtrap_old10[0]);
  if (error != 0) Fail("cannot start the program");
  const uint8_t code = dos::ChildExitCode();

  uint16_t after[2];
  GetVector(0x24, after);
  Bells();
  Text(after[0] == before[0] && after[1] == before[1] ? "after vector kept\r\n"
                                                      : "after vector changed\r\n");
  r = dos::Regs{};
  r.ax = 0x3E00;
  r.bx = capture;
  dos::Int21(r);
  r = dos::Regs{};
  r.ax = 0x3C00;
  r.dx = dos::Near(InFolder("DEVTRAP.LOG"));
  if (dos::Int21(r)) Fail("cannot create DEVTRAP.LOG");
  const uint16_t log_file = r.ax;
  if (dos::WriteHandle(log_file, log, log_length) != log_length) Fail("cannot write DEVTRAP.LOG");
  r = dos::Regs{};
  r.ax = 0x3E00;
  r.bx = log_file;
  dos::Int21(r);
  return code;
}
