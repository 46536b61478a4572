// The viewer program on a POSIX system, in three files: posix_main.cpp
// reads the command line and chooses what to show, show_text.cpp shows a
// given or piped text, show_attached.cpp shows the document attached to
// the program's own file. Every message the program writes begins with
// `name`, the last component of the name it was started by, as its usage
// and --version do.
#pragma once

#include <string>

#include "platform/host/posix_dos_host.h"
#include "viewer/document.h"

namespace viewer_program {

// Standard output is no terminal, or one that cannot show a screen (no
// cursor addressing): the document's text as write-out with T makes it
// (markers and escapes removed, TABs kept), in the conventions of a pipe
// here: UTF-8 glyphs and LF line ends. A write or flush that fails or stops
// short is reported: 1, with a message naming standard output; else 0.
int WritePlainText(const std::string& name, const viewer::Document& doc);

// Whether the program's own file ends with an attachment trailer, intact
// or not; false where the file cannot be read.
bool HasAttachedDocument();

// Shows `file` (a document, a program with one, or a UTF-8 text; "-" for
// standard input), or, when `file` is empty, the text piped to the
// program. Gives the exit status: 0, or 1 after the message.
int ShowText(host::PosixDosHost& host, const std::string& name, const std::string& file);

// Shows the document attached to the program's own file. Gives the exit
// status: 0, or 1 after the message (none attached, or a damaged one).
int ShowAttached(host::PosixDosHost& host, const std::string& name);

}  // namespace viewer_program
