// ADDRSETUP.EXE on Windows: creates the empty address table ADRESSE.DBF in
// the current folder unless a file of that name is there. Its only
// arguments are --help and --version; anything else is a usage error
// (exit 2).
#include "programs/addrsetup/command_line.h"

int main(int argc, char** argv) {
  return addrsetup::RunCommandLine(argc, argv, {.help_switch = "/?", .folder = "folder"});
}
