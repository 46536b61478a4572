// The host build of rt_probe with a fault, for the comparison with
// RTPROBE.EXE run through DEVTRAP: RT_PROBE_FAULT=create:N=CODE (or
// write:N=CODE) makes the N-th create (or write) of the run time fail
// with CODE, as DEVTRAP's rule does on DOS; set before main runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/host/faults.h"
#include "platform/host/runtime_hooks.h"

namespace {

host::Faults faults;

const bool installed = [] {
  const char* fault = std::getenv("RT_PROBE_FAULT");
  if (fault == nullptr) return false;
  int n = 0, code = 0;
  char rest = 0;
  if (std::sscanf(fault, "create:%d=%d%c", &n, &code, &rest) == 2 && n >= 1 && code >= 1) {
    faults.create[n] = static_cast<uint16_t>(code);
  } else if (std::sscanf(fault, "write:%d=%d%c", &n, &code, &rest) == 2 && n >= 1 && code >= 1) {
    faults.write[n] = static_cast<uint16_t>(code);
  } else {
    std::fprintf(stderr, "rt_probe: RT_PROBE_FAULT is create:N=CODE or write:N=CODE\n");
    std::exit(2);
  }
  rt::SetFaults(&faults);
  return true;
}();

}  // namespace
