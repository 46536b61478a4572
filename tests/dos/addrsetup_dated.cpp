// addrsetup_dated YYYY-MM-DD [FAILING-ALLOCATION]: the host build's
// addrsetup, run in the current directory with the system date given and,
// when a number is given, that allocation (from 1) failing, so the DOS
// build's table and the host build's can be compared for the same date and
// the same point of failure.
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
    std::fprintf(stderr, "usage: addrsetup_dated YYYY-MM-DD [FAILING-ALLOCATION]\n");
    return 2;
  }
  static host::Faults faults;
  if (argc == 3) {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || n < 1 || n > 100) {
      std::fprintf(stderr, "usage: addrsetup_dated YYYY-MM-DD [FAILING-ALLOCATION]\n");
      return 2;
    }
    faults.alloc.insert(static_cast<int>(n));
    rt::SetFaults(&faults);
  }
  const rt::Date date{static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                      static_cast<uint8_t>(day)};
  rt::SetDateSource([date] { return date; });
  return addrsetup::Run();
}
