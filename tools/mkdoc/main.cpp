// mkdoc: makes the viewer's documents and self-displaying programs, and
// reads them back. See cli.h for the command line.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/mkdoc/cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  return mkdoc::RunMkdoc(args, std::cin, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1);
}
