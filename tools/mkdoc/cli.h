// The mkdoc command line:
//   mkdoc encode SOURCE [-o DOCUMENT] [--force]
//   mkdoc attach DOCUMENT -o PROGRAM [--viewer VIEWER] [--force]
//   mkdoc build SOURCE -o PROGRAM [--viewer VIEWER] [--force]
//   mkdoc extract PROGRAM [-o DOCUMENT]
//   mkdoc text DOCUMENT|PROGRAM [-o FILE] [--raw] [--utf8]
//   mkdoc info DOCUMENT|PROGRAM
// Options in the C library's getopt_long forms (-o F, -oF, --output=F,
// --output F, "--"). "-" is standard input as an input and standard output
// as -o; without -o, encode, extract and text write to standard output.
// Exit status 0 when done, 1 when the work failed (the message names the
// file, and for a source the line and column), 2 for a usage error (the
// message and the usage go to standard error). --help prints the usage and
// the commands to standard output, --version the version.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace mkdoc {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs one command; args without the program's name. `out_is_terminal`
// says standard output is a terminal: document and program bytes are then
// refused, and text goes out in UTF-8.
int RunMkdoc(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err, bool out_is_terminal);

// The same with nothing on standard input and no terminal.
int RunMkdoc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mkdoc
