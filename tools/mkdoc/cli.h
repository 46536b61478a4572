// The mkdoc command line:
//   mkdoc encode SOURCE -o DOCUMENT
//   mkdoc attach DOCUMENT -o PROGRAM [--viewer VIEWER] [--force]
//   mkdoc build SOURCE -o PROGRAM [--viewer VIEWER]
//   mkdoc extract PROGRAM -o DOCUMENT
//   mkdoc text DOCUMENT|PROGRAM [--raw]
//   mkdoc info DOCUMENT|PROGRAM
// Exit status 0 when done, 1 when the work failed (the message names the
// file, and for a source the line and column), 2 for a usage error (the
// message and the usage go to standard error). --help prints the usage to
// standard output.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace mkdoc {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs one command; args without the program's name.
int RunMkdoc(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mkdoc
