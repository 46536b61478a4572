// MKDOC.EXE, the document tool on Windows: the command line of
// tools/mkdoc/cli.h. Standard input and output are binary, as documents
// and programs go through them; text for a console is UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "tools/mkdoc/cli.h"

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  const bool terminal = _isatty(_fileno(stdout)) != 0;
  // The console shows the UTF-8 text as its characters; its code page is
  // given back at the end, for the programs after this one.
  static const UINT console_cp = GetConsoleOutputCP();
  if (terminal && console_cp != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit([] { SetConsoleOutputCP(console_cp); });
  }
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(arg);
  }
  return mkdoc::RunMkdoc(args, std::cin, std::cout, std::cerr, terminal);
}
