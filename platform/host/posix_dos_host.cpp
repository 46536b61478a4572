#include "platform/host/posix_dos_host.h"

#include "platform/host/exec.h"

namespace host {

pc::DosResult PosixDosHost::Exec(std::string_view path, std::span<const uint8_t> tail) {
  // A started program may print too: the job so far goes first.
  Idle();
  return RunCommandInterpreter(path, tail);
}

void PosixDosHost::Idle() {
  if (printer_.JobOpen()) printer_.EndJob();
}

}  // namespace host
