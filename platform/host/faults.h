// Fault injection for the host's DOS file services and the table unit's run
// time. A test (or the simulated PC) fills in a Faults and hands it to a
// DosFiles or to host::rt::SetFaults; every call of a kind counts itself in
// the struct and fails when its number is listed. Without a Faults nothing
// is injected.
//
// Call numbers count from 1, per kind, over every call made through this
// Faults object since it was made or Reset(). A create is a DosFiles::Create
// or an rt::Rewrite; a write a DosFiles::Write or an rt::BlockWrite; a read
// an rt::BlockRead; a close a DosFiles::Close or an rt::Close; an allocation
// an rt::GetMem. Calls that are refused before they reach the host (a bad
// name, a file that is not open, an unknown handle) are not counted.
//
// Codes are failure codes as the run time reports them: a DOS error code
// (2, 3, 4, 5, ...) or, for a device error, 150 + the critical-error number
// (150 write-protected, 152 drive not ready). DosFiles turns a code of 150
// and more into a device error (pc::DosResult::Device).
#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace host {

struct Faults {
  std::map<int, uint16_t> create;       // create number -> code; nothing is created
  std::map<int, uint16_t> write;        // write number -> code; nothing is written
  std::map<int, uint32_t> short_write;  // write number -> bytes really written (disk full)
  std::map<int, uint16_t> read;         // read number -> code; nothing is read
  std::map<int, uint32_t> short_read;   // read number -> bytes really read
  std::map<int, uint16_t> close;        // close number -> code; the file is closed anyway
  std::set<int> alloc;                  // allocation numbers that cannot be met

  // Calls made so far, per kind.
  int creates = 0;
  int writes = 0;
  int reads = 0;
  int closes = 0;
  int allocs = 0;

  void Reset() { *this = Faults{}; }

  // Each counts the next call of its kind and returns what was planned for
  // it: a code (0 for none), a byte limit (-1 for none), or whether an
  // allocation may be met.
  uint16_t NextCreate() { return Find(create, ++creates, uint16_t{0}); }
  uint16_t NextWriteError() { return Find(write, ++writes, uint16_t{0}); }
  int64_t WriteLimit() const { return Find(short_write, writes, int64_t{-1}); }
  uint16_t NextReadError() { return Find(read, ++reads, uint16_t{0}); }
  int64_t ReadLimit() const { return Find(short_read, reads, int64_t{-1}); }
  uint16_t NextClose() { return Find(close, ++closes, uint16_t{0}); }
  bool NextAllocOk() { return alloc.count(++allocs) == 0; }

 private:
  template <class Map, class T>
  static T Find(const Map& m, int n, T none) {
    auto it = m.find(n);
    return it == m.end() ? none : static_cast<T>(it->second);
  }
};

}  // namespace host
