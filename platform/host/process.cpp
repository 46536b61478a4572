/*
 * Finds programs on a PATH value, starts them with posix_spawn and collects or ends them through
 * waitpid and kill. A start reports an errno, while the waits and stops report a raw wait status
 * that ExitCodeOf turns into a return code. A child is reaped once, by whichever wait first sees
 * its end, and its pid must not be signalled after that. The timed waits poll against a deadline
 * on the monotonic clock, so setting the system time neither stretches nor shortens them.
 */
#include "platform/host/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/host/dos_paths.h"

extern char** environ;

namespace host {
namespace {

// Milliseconds on the monotonic clock.
long long NowMs() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SleepMs(int ms) {
  struct timespec ts {
    ms / 1000, static_cast<long>(ms % 1000) * 1000000
  };
  // nanosleep writes the time still to sleep back into ts, so after a signal the loop sleeps only
  // the remainder.
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Reaps pid if it has ended: its wait status, -1 when it is no child, or
// nothing while it runs.
std::optional<int> Reaped(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, WNOHANG);
  } while (waited < 0 && errno == EINTR);
  if (waited == pid) return status;
  // A failed waitpid counts as an end with status -1, so a caller that polls stops at once instead
  // of running to its deadline.
  if (waited < 0) return -1;
  return std::nullopt;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> PathDirectories(const char* path_variable) {
  std::vector<std::string> dirs;
  if (!path_variable) return dirs;
  std::string_view rest(path_variable);
  for (;;) {
    size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // "/usr/bin::bin:/bin" gives "/usr/bin" and "/bin": the empty entry and "bin" both fail this
    // test.
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

std::optional<std::string> FindOnPath(std::string_view name, const char* path_variable) {
  for (const std::string& dir : PathDirectories(path_variable)) {
    std::string candidate = JoinPath(dir, name);
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<std::string> OwnDirectory() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::nullopt;
  // readlink writes no terminating null, so the string takes its length from n.
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  // For "/prog" the slash is at 0 and substr would give an empty string, so the root is returned
  // by name.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (options.stdin_fd >= 0)
    ::posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, STDIN_FILENO);
  if (options.quiet) {
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }

  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t defaults, no_mask;
  sigfillset(&defaults);
  // The actions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  sigemptyset(&no_mask);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setsigmask(&attr, options.mask ? options.mask : &no_mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  // Group 0 makes the child's own pid its group id, which is what lets StopProgramGroup reach the
  // group as -pid.
  if (options.own_group) {
    ::posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  ::posix_spawnattr_setflags(&attr, flags);

  // argv holds pointers into words, so words must stay unchanged until posix_spawn returns.
  auto spawn = [&](const std::string& file, const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    return ::posix_spawn(pid, file.c_str(), &actions, &attr, argv.data(), environ);
  };
  int err = spawn(program, args);
  // The shell takes the script's path where argv[0] was: program "/opt/lp" with {"lp", "-s"} runs
  // as sh /opt/lp -s. Empty args have no argv[0] to skip, hence the test before begin() + 1.
  if (err == ENOEXEC) {
    std::vector<std::string> with_shell = {"sh", program};
    if (!args.empty()) with_shell.insert(with_shell.end(), args.begin() + 1, args.end());
    err = spawn("/bin/sh", with_shell);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return err;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid ? status : -1;
}

std::optional<int> WaitForExitWithin(pid_t pid, int timeout_ms) {
  const long long deadline = NowMs() + timeout_ms;
  for (;;) {
    // The child is looked at before the clock, so even a time-out of 0 notices one that has
    // already ended. The last sleep is shortened to what is left: 25 ms go as about 10, 10 and 5.
    if (std::optional<int> status = Reaped(pid)) return status;
    const long long left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    SleepMs(static_cast<int>(left < 10 ? left : 10));
  }
}

int StopProgram(pid_t pid, int grace_ms) {
  ::kill(pid, SIGTERM);
  // A status here means that pid is already reaped and its number may be reused, so SIGKILL must
  // not follow.
  if (std::optional<int> status = WaitForExitWithin(pid, grace_ms)) return *status;
  ::kill(pid, SIGKILL);
  return WaitForExit(pid);
}

int StopProgramGroup(pid_t pid, int grace_ms) {
  // Negating 0 would signal the caller's own group, and negating -1 would signal process 1.
  if (pid <= 0) return -1;
  ::kill(-pid, SIGTERM);
  const long long deadline = NowMs() + grace_ms;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended leader unreaped, which keeps its pid reserved for the SIGKILL
    // below. info is zeroed on each round, so si_pid equals pid only when the leader has ended.
    const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || info.si_pid == pid || NowMs() >= deadline) break;
    SleepMs(10);
  }
  ::kill(-pid, SIGKILL);
  return WaitForExit(pid);
}

int ExitCodeOf(int wait_status) {
  if (wait_status < 0) return 0;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // A program ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return 0;
}

}  // namespace host
