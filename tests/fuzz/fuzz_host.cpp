// The host's write-out and printer with faults: every call of the file
// services may fail, stop short or fail at the close, and the spooler may
// take part of the job, end with any status, or stall. Whatever happens, a
// write-out leaves either the whole new file or the old file byte for
// byte, never a partial file and nothing beside it, and the printer gives
// an answer within its time-out and leaves no spooler behind.
//
// Input: a plan byte per call kind (create, writes, close) and then pairs
// of a length and a fault byte per write; the byte after the writes picks
// the spooler's behaviour (how much it reads, its status, a stall).
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host/dos_files.h"
#include "platform/host/faults.h"
#include "platform/host/printer.h"
#include "tests/fuzz/scratch_folder.h"

namespace {

struct Input {
  const uint8_t* p;
  size_t left;
  uint8_t Next() {
    if (left == 0) return 0;
    --left;
    return *p++;
  }
};

// The target's scratch folder, made at the first input and removed when
// the process ends.
std::string Folder() { return fuzz::ScratchFolder("fuzz_host"); }

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  return names;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_host: %s\n", what);
    std::abort();
  }
}

void WriteOut(Input& in) {
  const std::string dir = Folder() + "/files";
  ::mkdir(dir.c_str(), 0755);
  const std::string old_text = "die alte Fassung\r\n";
  { std::ofstream(dir + "/HANDBUCH.TXT", std::ios::binary) << old_text; }
  host::Faults faults;
  const uint8_t plan = in.Next();
  if (plan & 0x01) faults.create[1] = (plan & 0x02) ? 152 : 5;
  if (plan & 0x04) faults.close[1] = (plan & 0x08) ? 152 : 5;
  const int writes = in.Next() % 12;
  std::string sent;
  bool all_taken = true;
  {
    host::DosFiles files(dir, &faults);
    pc::DosResult created = files.Create("handbuch.txt", 0x20);
    Check(created.ok() == !(plan & 0x01), "the create's result follows its plan");
    if (created.ok()) {
      for (int i = 1; i <= writes; ++i) {
        const size_t length = in.Next() * 7u;
        const uint8_t fault = in.Next();
        if ((fault & 0x0F) == 1) faults.write[i] = (fault & 0x10) ? 152 : 5;
        if ((fault & 0x0F) == 2)
          faults.short_write[i] = static_cast<uint32_t>(fault >> 4) * length / 16;
        const std::string bytes(length, static_cast<char>('a' + i));
        pc::DosResult w = files.Write(
            created.value, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        if (!w.ok() || w.value != bytes.size()) all_taken = false;
        if (w.ok()) sent.append(bytes, 0, w.value);
      }
      const bool closed = files.Close(created.value).ok();
      Check(closed == (all_taken && !(plan & 0x04)),
            "the close fails exactly when a write or the close did");
    }
  }
  const std::vector<std::string> names = Entries(dir);
  Check(names.size() == 1 && names[0] == "HANDBUCH.TXT", "nothing but the one file is left");
  const std::string now = Read(dir + "/HANDBUCH.TXT");
  const bool replaced = !(plan & 0x01) && all_taken && !(plan & 0x04);
  Check(now == (replaced ? sent : old_text), "the file is the whole new text or the old one");
}

void Print(Input& in) {
  const uint8_t how = in.Next();
  if ((how & 0x0F) == 0) return;  // most inputs spare the spooler's start
  const std::string bin = Folder() + "/bin";
  ::mkdir(bin.c_str(), 0755);
  const int reads = (how >> 4) * 300;  // bytes the spooler takes, 0 to 4,500
  const int status = (how & 0x03) == 3 ? 0 : (how & 0x03);
  const bool stall = how & 0x04;
  {
    std::ofstream script(bin + "/lp");
    script << "#!/bin/sh\n/usr/bin/head -c " << reads << " > /dev/null\n"
           << (stall ? "exec /bin/sleep 5\n" : "") << "exit " << status << "\n";
  }
  ::chmod((bin + "/lp").c_str(), 0755);
  ::setenv("PATH", bin.c_str(), 1);
  const size_t job = in.Next() * 20u;
  bool ok = true;
  {
    host::Printer printer(100);
    const std::string line(job, 'x');
    if (!line.empty())
      ok = printer.Write({reinterpret_cast<const uint8_t*>(line.data()), line.size()}).ok();
    const uint8_t ff = 0x0C;
    if (ok) ok = printer.Write({&ff, 1}).ok();
    Check(!printer.JobOpen(), "the job is over after its form feed or its failure");
  }
  // The job (and its form feed) was taken whole only by a spooler that read
  // all of it, did not stall and ended with 0.
  const bool whole = static_cast<size_t>(reads) > job && !stall && status == 0;
  Check(ok == whole, "the printer is ready exactly when the spooler took the whole job");
  Check(::waitpid(-1, nullptr, WNOHANG) == -1, "no spooler is left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  WriteOut(in);
  Print(in);
  return 0;
}
