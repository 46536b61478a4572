/*
 * Runs a DOS command tail as a host process. RunCommandInterpreter splits the tail with TailWords,
 * locates the program with FindCommand and passes both on to SpawnAndWait, which turns the exit
 * code or the start failure into a DOS result. FindCommand goes through directories, and within
 * each through the spellings from CandidateNames, using FindInDirectory. SpawnAndWait changes the
 * caller's signal actions and mask and restores them before it returns.
 */
#include "platform/host/exec.h"

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/host/dos_paths.h"
#include "platform/host/process.h"

namespace host {
namespace {

using pc::kCommandInterpreter;

// An executable entry of dir named name in any case: the exact name first,
// else the first such entry in byte order, so the choice does not depend
// on the directory's order.
std::optional<std::string> FindInDirectory(const std::string& dir, const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (std::string exact = JoinPath(dir, name); IsExecutableFile(exact)) return exact;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> best;
  while (struct dirent* e = ::readdir(d)) {
    if (!pc::DosNameEqual(e->d_name, name)) continue;
    std::string candidate = JoinPath(dir, e->d_name);
    // A match that cannot be executed is passed over, so it does not hide another spelling that
    // can.
    if (!IsExecutableFile(candidate)) continue;
    // Both paths begin with the same directory, so comparing them whole orders them by entry name.
    if (!best || candidate < *best) best = candidate;
  }
  ::closedir(d);
  return best;
}

// The names a DOS command may have on the host: as written, and without a
// DOS program extension.
std::vector<std::string> CandidateNames(const std::string& name) {
  std::vector<std::string> names = {name};
  size_t dot = name.rfind('.');
  // "FOO.EXE" yields "FOO.EXE" and then "FOO"; a name that is only ".EXE" is not cut, as nothing
  // would be left.
  if (dot != std::string::npos && dot > 0) {
    std::string_view ext = std::string_view(name).substr(dot);
    if (pc::DosNameEqual(ext, ".COM") || pc::DosNameEqual(ext, ".EXE") ||
        pc::DosNameEqual(ext, ".BAT")) {
      names.push_back(name.substr(0, dot));
    }
  }
  return names;
}

pc::DosResult FailureOfSpawn(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return pc::DosResult::Fail(pc::kDosFileNotFound);
    case ENOMEM:
    case EAGAIN:
      return pc::DosResult::Fail(pc::kDosInsufficientMemory);
    default:
      return pc::DosResult::Fail(pc::kDosAccessDenied);
  }
}

// Starts program and waits for it as system() does.
pc::DosResult SpawnAndWait(const std::string& program, const std::vector<std::string>& args) {
  // Flushes every open output stream, so that text already printed appears before the program's
  // own output.
  std::fflush(nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {
  }, old_quit{};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);
  // SIGCHLD stays blocked until the wait is over, so a handler in the caller cannot run and
  // collect the child first.
  sigset_t child_set, old_mask;
  sigemptyset(&child_set);
  sigaddset(&child_set, SIGCHLD);
  ::pthread_sigmask(SIG_BLOCK, &child_set, &old_mask);

  SpawnOptions options;
  // The options carry the mask from before the block, not the one with SIGCHLD added.
  options.mask = &old_mask;
  pid_t pid = -1;
  const int err = SpawnProgram(program, args, options, &pid);
  pc::DosResult result = FailureOfSpawn(err);
  // With err 0 the line above yields access denied from the default case; the exit code replaces
  // it here.
  if (err == 0) result = pc::DosResult::Ok(static_cast<uint16_t>(ExitCodeOf(WaitForExit(pid))));

  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return result;
}

}  // namespace

std::vector<std::string> TailWords(std::span<const uint8_t> tail) {
  std::vector<std::string> words;
  if (tail.empty()) return words;
  // The length byte is not trusted beyond the buffer: a length of 9 in a 4-byte tail gives end 4,
  // so indexes 1 to 3 are read.
  const size_t end = std::min<size_t>(tail.size(), size_t{1} + tail[0]);
  std::string word;
  for (size_t i = 1; i < end; ++i) {
    const char c = static_cast<char>(tail[i]);
    if (c == '\r') break;
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> FindCommand(std::string_view name, const char* path_variable,
                                       const std::optional<std::string>& own_dir) {
  std::string command(name);
  for (char& c : command) {
    if (c == '\\') c = '/';
  }
  if (command.empty()) return std::nullopt;

  if (command.find('/') != std::string::npos) {
    // A path: its directory as given, its last part in any case.
    size_t slash = command.rfind('/');
    // For "/foo" the directory is "/"; an empty string would mean the current directory.
    std::string dir = slash == 0 ? "/" : command.substr(0, slash);
    for (const std::string& candidate : CandidateNames(command.substr(slash + 1))) {
      if (auto found = FindInDirectory(dir, candidate)) return found;
    }
    return std::nullopt;
  }

  std::vector<std::string> dirs;
  if (own_dir) dirs.push_back(*own_dir);
  for (std::string& dir : PathDirectories(path_variable)) dirs.push_back(std::move(dir));
  for (const std::string& dir : dirs) {
    // Both spellings are tried in one directory before the next: for "FOO.EXE", a "FOO" in the
    // first directory wins over a "FOO.EXE" in the second.
    for (const std::string& candidate : CandidateNames(command)) {
      if (auto found = FindInDirectory(dir, candidate)) return found;
    }
  }
  return std::nullopt;
}

pc::DosResult RunCommandInterpreter(std::string_view path, std::span<const uint8_t> tail) {
  if (!pc::DosNameEqual(path, kCommandInterpreter))
    return pc::DosResult::Fail(pc::kDosFileNotFound);

  std::vector<std::string> words = TailWords(tail);
  if (words.empty()) return SpawnAndWait("/bin/sh", {"sh"});

  // "/C" may stand apart or run straight into the command ("/CZIRKOMAT").
  const std::string first = words.front();
  // The size test comes first, so first[1] is read only when it exists.
  if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
    return pc::DosResult::Fail(pc::kDosFileNotFound);
  }
  words.erase(words.begin());
  // "/CFOO X" becomes "FOO", "X"; with "/C FOO X" the separate switch is simply dropped.
  if (first.size() > 2) words.insert(words.begin(), first.substr(2));
  if (words.empty()) return pc::DosResult::Ok(0);

  std::optional<std::string> program =
      FindCommand(words.front(), std::getenv("PATH"), OwnDirectory());
  if (!program) return pc::DosResult::Fail(pc::kDosFileNotFound);
  // The program sees the name of the file found, without its directory, as its first argument:
  // "FOO" typed for "/usr/bin/foo" becomes "foo".
  words.front() = program->substr(program->rfind('/') + 1);
  return SpawnAndWait(*program, words);
}

}  // namespace host
