// addrsetup_dated YYYY-MM-DD [FAULT]: the host build's addrsetup, run in
// the current directory with the system date given and, when a fault is
// given, that call failing, so the DOS build's table and the host build's
// can be compared for the same date and the same point of failure. FAULT is
// N, the N-th allocation (from 1) failing, or create:N=CODE or
// write:N=CODE, the N-th create or write failing with CODE as the run time
// reports it (150 + the device-error number for a device error).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "addrsetup/addrsetup.h"
#include "platform/host/faults.h"
#include "platform/host/runtime_hooks.h"

int main(int argc, char** argv) {
  unsigned year = 0, month = 0, day = 0;
  char rest = 0;
  if (argc < 2 || argc > 3 ||
      std::sscanf(argv[1], "%4u-%2u-%2u%c", &year, &month, &day, &rest) != 3 || month < 1 ||
      month > 12 || day < 1 || day > 31) {
    std::fprintf(stderr, "usage: addrsetup_dated YYYY-MM-DD [FAULT]\n");
    return 2;
  }
  static host::Faults faults;
  if (argc == 3) {
    int n = 0, code = 0;
    char* end = nullptr;
    const long allocation = std::strtol(argv[2], &end, 10);
    if (*end == '\0' && allocation >= 1 && allocation <= 100) {
      faults.alloc.insert(static_cast<int>(allocation));
    } else if (std::sscanf(argv[2], "create:%d=%d%c", &n, &code, &rest) == 2 && n >= 1 &&
               code >= 1) {
      faults.create[n] = static_cast<uint16_t>(code);
    } else if (std::sscanf(argv[2], "write:%d=%d%c", &n, &code, &rest) == 2 && n >= 1 &&
               code >= 1) {
      faults.write[n] = static_cast<uint16_t>(code);
    } else {
      std::fprintf(stderr, "usage: addrsetup_dated YYYY-MM-DD [FAULT]\n");
      return 2;
    }
    rt::SetFaults(&faults);
  }
  const rt::Date date{static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                      static_cast<uint8_t>(day)};
  rt::SetDateSource([date] { return date; });
  return addrsetup::Run();
}
