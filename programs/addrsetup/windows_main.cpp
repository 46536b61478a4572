// ADDRSETUP.EXE on Windows: creates the empty address table ADRESSE.DBF in
// the current folder unless a file of that name is there. Its only
// arguments are --help and --version; anything else is a usage error
// (exit 2).
#include <cstdio>
#include <cstring>

#include "addrsetup/addrsetup.h"
#include "tools/version.h"

namespace {

constexpr char kUsage[] = "usage: addrsetup\n       addrsetup --help | --version\n";

constexpr char kHelp[] =
    "\n"
    "Creates the address table ADRESSE.DBF in the current folder: an empty\n"
    "dBASE III table (no memo file) with the eleven character fields ANREDE,\n"
    "NAME, VORNAME, STRASSE, LAND, PLZ, ORT, TEL, FAX, MEMO1 and MEMO2. A file of\n"
    "that name in any letter case is left alone, whatever it holds. Nothing is\n"
    "printed. The table carries no code page byte; its text is code page 437.\n"
    "\n"
    "Exit status: 0, also when the file was already there; 203 with\n"
    "\"Runtime error 203 at XXXX:XXXX.\" when memory runs out; 2 for a usage error.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(toolbox::VersionText("addrsetup").c_str(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  if (argc > 1) {
    std::fprintf(stderr, "addrsetup: it takes no arguments, not \"%s\"\n%s", argv[1], kUsage);
    return 2;
  }
  return addrsetup::Run();
}
