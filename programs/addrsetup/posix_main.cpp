// addrsetup on a POSIX system: creates the empty address table ADRESSE.DBF
// in the current directory unless a file of that name is there. Its only
// arguments are --help and --version; anything else is a usage error
// (exit 2). The DOS program (dos_main.cpp) reads no command line.
#include "programs/addrsetup/command_line.h"

int main(int argc, char** argv) {
  return addrsetup::RunCommandLine(argc, argv, {.help_switch = "-h", .folder = "directory"});
}
