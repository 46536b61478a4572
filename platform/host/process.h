// Starting and waiting for programs on the host: the one place where the
// program start (INT 21h, 4Bh) and the printer's spooler find an
// executable, start it and wait for it.
//
// A started program gets the default action for every signal and the
// signal mask it is given, so that what the caller ignores or blocks for
// itself (SIGINT and SIGQUIT while it waits, SIGPIPE, SIGCHLD) does not
// pass on to it. Every wait is carried on through EINTR.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// path is a regular file that this process may execute.
bool IsExecutableFile(const std::string& path);

// The absolute directories of a PATH value in order. An entry that is not
// absolute (an empty one, ".", "bin") is passed over: a program is never
// looked for relative to the current directory, so that starting one in an
// unpacked, untrusted folder cannot run that folder's files. No value gives
// no directories.
std::vector<std::string> PathDirectories(const char* path_variable);

// The first directory of the PATH value that holds an executable file of
// exactly that name, as a path.
std::optional<std::string> FindOnPath(std::string_view name, const char* path_variable);

// The directory the running program's executable lies in, or nothing when
// the host does not say.
std::optional<std::string> OwnDirectory();

struct SpawnOptions {
  int stdin_fd = -1;               // becomes the program's standard input; -1 keeps the caller's
  bool quiet = false;              // standard output and error go to /dev/null
  const sigset_t* mask = nullptr;  // the program's signal mask; null: none blocked
  bool own_group = false;          // in a process group of its own, led by it
};

// Starts program with the arguments (argv[0] included). A file that the
// system cannot execute as it is (a script without a "#!" line) is run by
// /bin/sh, as execvp does. Returns 0 with pid set, or the errno of the
// failed start.
int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, pid_t* pid);

// Waits until pid has ended and reaps it; the wait status, or -1 when pid
// is no child of this process.
int WaitForExit(pid_t pid);

// Waits at most timeout_ms for pid to end: its wait status once it has
// ended (and is reaped), nothing while it still runs.
std::optional<int> WaitForExitWithin(pid_t pid, int timeout_ms);

// Ends pid: SIGTERM, and SIGKILL when it has not ended within grace_ms;
// reaps it and returns its wait status (-1 when it was no child).
int StopProgram(pid_t pid, int grace_ms);

// Ends the process group that pid leads (a program started with
// own_group), with whatever it started: SIGTERM to the group, and once pid
// has ended or grace_ms have passed, SIGKILL to the group, so that a member
// that ignores SIGTERM ends too. pid is reaped only after that, so that its
// group id goes to no other process in between; returns its wait status
// (-1 when it was no child).
int StopProgramGroup(pid_t pid, int grace_ms);

// A wait status as a DOS program's return code: the exit status, or 128 +
// the signal number for a program that a signal ended.
int ExitCodeOf(int wait_status);

}  // namespace host
