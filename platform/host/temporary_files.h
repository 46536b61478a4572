// Names of temporary files that no fatal signal may leave behind.
//
// The write-out makes its new file unnamed where the system can (O_TMPFILE)
// and names it only just before it takes the old file's place; where it
// cannot, the new file has a hidden name from its creation on. Each such
// name is registered here while it exists. While any is, a handler of its
// own catches every signal whose default action ends the process (but
// those ignored, and SIGXFSZ, which the write-out holds back): it removes
// the registered files with async-signal-safe calls only and then passes
// the signal on to the handler that was there before (the terminal's, which
// restores the terminal), or ends the process with it. When the last name
// is forgotten the handlers that were there before are back.
//
// A fixed table of plain storage, as a signal handler may read it at any
// moment: a slot's path is complete before the slot counts as used, and
// a slot no longer counts before its path changes.
#pragma once

#include <string>

namespace host {

constexpr int kTemporaryFileSlots = 32;

// Registers path (made absolute against the current directory); returns
// the slot, or -1 when every slot is taken or the path is too long.
int RegisterTemporaryFile(const std::string& path);

// The file of slot is gone or has its final name: nothing to remove.
void ForgetTemporaryFile(int slot);

// Removes every registered file. Async-signal-safe.
void RemoveTemporaryFiles();

}  // namespace host
