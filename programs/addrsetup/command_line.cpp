/*
 * Sorts the arguments into help, version, a usage error or the run itself, and gives back the exit
 * status for main to return. Help and version count only as the sole argument: "--help x" ends
 * with 2, and the message names "--help".
 */
#include "programs/addrsetup/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "addrsetup/addrsetup.h"
#include "tools/version.h"

namespace addrsetup {
namespace {

constexpr char kUsage[] = "usage: addrsetup\n       addrsetup --help | --version\n";

std::string Help(const char* folder) {
  return std::string("\nCreates the address table ADRESSE.DBF in the current ") + folder +
         ": an empty\n"
         "dBASE III table (no memo file) with the eleven character fields ANREDE,\n"
         "NAME, VORNAME, STRASSE, LAND, PLZ, ORT, TEL, FAX, MEMO1 and MEMO2. A file of\n"
         "that name in any letter case is left alone, whatever it holds. Nothing is\n"
         "printed. The table carries no code page byte; its text is code page 437.\n"
         "\n"
         "Exit status: 0, also when the file was already there; 203 with\n"
         "\"Runtime error 203 at XXXX:XXXX.\" when memory runs out; 2 for a usage error.\n";
}

int Printed(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  // A write error may show up only when the buffer is flushed, so the flush comes first; ferror
  // then also catches a failure that fputs met earlier.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

}  // namespace

int RunCommandLine(int argc, char** argv, const CommandLineWords& words) {
  if (argc == 2 &&
      (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], words.help_switch) == 0)) {
    return Printed(kUsage + Help(words.folder));
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return Printed(toolbox::VersionText("addrsetup"));
  }
  if (argc > 1) {
    std::fprintf(stderr, "addrsetup: it takes no arguments, not \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  // Run's own status is passed on unchanged, such as the 203 that the help text describes.
  return Run();
}

}  // namespace addrsetup
