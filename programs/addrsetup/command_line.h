// addrsetup's command line where the system gives it one (POSIX, Windows):
// --help and --version print and end with 0 (1 when the output fails);
// any other argument is a usage error (exit 2); without arguments the
// table is made. The DOS program reads no command line.
#pragma once

namespace addrsetup {

// The words in which the two systems differ.
struct CommandLineWords {
  const char* help_switch;  // the short form of --help: "-h", "/?"
  const char* folder;       // what the system calls a folder: "directory"
};

int RunCommandLine(int argc, char** argv, const CommandLineWords& words);

}  // namespace addrsetup
