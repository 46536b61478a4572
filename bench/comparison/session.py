"""A program on a pseudo-terminal, and the measured sessions run on it."""

import fcntl
import os
import select
import signal
import statistics
import struct
import termios
import time

from .programs import rows_match
from .screen import COLS, ROWS, Screen
from .texts import SEARCH_WORD

QUIET_S = 0.03        # output must rest this long before a step is judged
STEP_TIMEOUT_S = 30.0
PGDN_PRESSES = 5      # PgDn presses per run, from the top: their median time, mean bytes


class StepTimeout(Exception):
    pass


class Session:
    """A program on a new pseudo-terminal. With stdin (a descriptor, the
    read end of a pipe) the program reads that as its standard input and
    its keys from the terminal; t_spawn, when given, is where its start-up
    time begins (before the producer of its pipe was started)."""

    def __init__(self, argv, cwd, env, rows=ROWS, cols=COLS, stdin=None, t_spawn=None):
        self.screen = Screen(rows, cols)
        master, slave = os.openpty()   # both close on exec
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        if os.getcwd() != cwd:
            os.chdir(cwd)
        # posix_spawn (a vfork) rather than fork: the harness's own start-up
        # cost stays small. The child is a session leader without a terminal,
        # so opening the pseudo-terminal's slave makes it its controlling one.
        if stdin is None:
            actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                       (os.POSIX_SPAWN_DUP2, 0, 1),
                       (os.POSIX_SPAWN_DUP2, 0, 2)]
        else:
            actions = [(os.POSIX_SPAWN_OPEN, 1, os.ttyname(slave), os.O_RDWR, 0),
                       (os.POSIX_SPAWN_DUP2, 1, 2),
                       (os.POSIX_SPAWN_DUP2, stdin, 0)]
        self.t_spawn = time.perf_counter() if t_spawn is None else t_spawn
        self.pid = os.posix_spawnp(argv[0], argv, env, setsid=True, file_actions=actions)
        os.close(slave)
        self.fd = master
        self.eof = False
        self.status = None

    def send(self, data):
        t = time.perf_counter()
        os.write(self.fd, data)
        return t

    def until(self, predicate, t0, what, early=None):
        """Reads until the screen fulfils predicate and the output rests.

        Returns (seconds from t0 to the chunk that completed the screen,
        bytes written from t0 until the output rested). When early is given,
        self.early is the seconds until the screen first fulfilled it."""
        chunks = []
        done_at = None
        early_at = None
        total = 0
        deadline = t0 + STEP_TIMEOUT_S
        while True:
            ready, _, _ = select.select([self.fd], [], [], QUIET_S)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    data = b""
                if data:
                    chunks.append((time.perf_counter(), data))
                    continue
                self.eof = True
            # The output rests (or ended): judge what came so far.
            for stamp, data in chunks:
                total += len(data)
                self.screen.feed(data)
                if early is not None and early_at is None and early(self.screen):
                    early_at = stamp
                if done_at is None and predicate(self.screen):
                    done_at = stamp
            chunks = []
            if done_at is not None:
                self.early = None if early_at is None else early_at - t0
                return done_at - t0, total
            if self.eof or time.perf_counter() > deadline:
                raise StepTimeout("%s: %s\n%s" % (what, "the program ended" if self.eof else "timed out",
                                                  self.screen.dump()))

    def memory_kib(self):
        """VmHWM (the peak resident size) and RssAnon (private memory now)."""
        found = {}
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    key = line.split(":")[0]
                    if key in ("VmHWM", "RssAnon"):
                        found[key] = int(line.split()[1])
        except OSError:
            pass
        return found.get("VmHWM"), found.get("RssAnon")

    def cpu_s(self):
        """The processor time the program has had so far (user and system,
        from the scheduler's account in nanoseconds), or None."""
        try:
            with open("/proc/%d/schedstat" % self.pid) as f:
                return int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            return None

    def quit(self, key, grace_s=5.0):
        """Sends the quit key, drains the output and reaps the program.
        Returns True when it ended by itself."""
        try:
            os.write(self.fd, key)
        except OSError:
            pass
        deadline = time.perf_counter() + grace_s
        clean = False
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                clean = True
                break
            if time.perf_counter() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                _, self.status = os.waitpid(self.pid, 0)
                break
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if ready:
                try:
                    os.read(self.fd, 65536)
                except OSError:
                    pass
        os.close(self.fd)
        return clean and os.WIFEXITED(self.status) and os.WEXITSTATUS(self.status) == 0

    def kill(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        try:
            os.close(self.fd)
        except OSError:
            pass


def child_env():
    env = {k: v for k, v in os.environ.items()
           if k not in ("LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSCHARSET", "MOST_INITFILE",
                        "LINES", "COLUMNS", "LC_ALL", "LC_CTYPE")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LESSHISTFILE="-")
    return env


def pgdn_presses(prog, text):
    """PgDn presses from the top that stay inside the text for every
    program: at most PGDN_PRESSES."""
    return max(1, min(PGDN_PRESSES, (text.n - 2 * prog.rows) // prog.rows))


def nav_session(prog, text, cwd, env):
    """Start-up, PgDn, End, then the peak memory before quitting."""
    s = Session(prog.argv(text), cwd, env, prog.rows, prog.cols)
    try:
        r = {}
        first = prog.start(text)
        text_rows = first[:-1]   # all but the status or prompt row
        r["start"], r["start_bytes"] = s.until(lambda sc: rows_match(sc, first), s.t_spawn,
                                               "%s start-up on %s" % (prog.name, text.name),
                                               early=lambda sc: rows_match(sc, text_rows))
        r["start_text"] = s.early
        r["start_cpu"] = s.cpu_s()
        times, sizes = [], []
        for k in range(1, pgdn_presses(prog, text) + 1):
            key, exp = prog.pgdn(text, k)
            t, size = s.until(lambda sc: rows_match(sc, exp), s.send(key),
                              "%s PgDn %d on %s" % (prog.name, k, text.name))
            times.append(t)
            sizes.append(size)
        r["pgdn"] = statistics.median(times)
        r["pgdn_bytes"] = sum(sizes) / len(sizes)
        # End runs from the page the presses left.
        key, exp = prog.end(text)
        r["end"], r["end_bytes"] = s.until(lambda sc: rows_match(sc, exp), s.send(key),
                                           "%s End on %s" % (prog.name, text.name))
        r["mem"], r["anon"] = s.memory_kib()
    except BaseException:
        s.kill()
        raise
    r["clean_exit"] = s.quit(prog.quit_key)
    return r


def start_session(prog, text, cwd, env, producer=None):
    """Start-up to the first full screen, and the peak memory then. With
    producer (an argv) the text comes through a pipe that the producer
    writes into, started just before the program as a shell pipeline
    starts both; the program reads its standard input."""
    rfd = wfd = None
    prod = None
    t0 = None
    if producer is not None:
        rfd, wfd = os.pipe()
        t0 = time.perf_counter()
        prod = os.posix_spawnp(producer[0], producer, env,
                               file_actions=[(os.POSIX_SPAWN_DUP2, wfd, 1), (os.POSIX_SPAWN_CLOSE, rfd),
                                             (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)])
        os.close(wfd)
    try:
        s = Session(prog.argv(text), cwd, env, prog.rows, prog.cols, stdin=rfd, t_spawn=t0)
    finally:
        if rfd is not None:
            os.close(rfd)
    try:
        r = {}
        first = prog.start(text)
        r["start"], r["start_bytes"] = s.until(lambda sc: rows_match(sc, first), s.t_spawn,
                                               "%s start-up on %s" % (prog.name, text.name))
        r["start_cpu"] = s.cpu_s()
        r["mem"], r["anon"] = s.memory_kib()
    except BaseException:
        s.kill()
        if prod is not None:
            os.kill(prod, signal.SIGKILL)
            os.waitpid(prod, 0)
        raise
    r["clean_exit"] = s.quit(prog.quit_key)
    if prod is not None:
        # The producer ends on the closed pipe (SIGPIPE) once the program has.
        try:
            os.kill(prod, signal.SIGTERM)
        except OSError:
            pass
        os.waitpid(prod, 0)
    return r


def burst_session(prog, text, cwd, env, presses):
    """PgDn pressed `presses` times in one write, from the top: the time to
    the screen of the last press, and the bytes until the output rests."""
    s = Session(prog.argv(text), cwd, env, prog.rows, prog.cols)
    try:
        r = {}
        s.until(lambda sc: rows_match(sc, prog.start(text)), s.t_spawn, "%s start-up" % prog.name)
        keys, exp = prog.pgdn_many(text, presses)
        r["burst"], r["burst_bytes"] = s.until(lambda sc: rows_match(sc, exp), s.send(keys),
                                               "%s %d PgDn in one write on %s" % (prog.name, presses, text.name))
    except BaseException:
        s.kill()
        raise
    r["clean_exit"] = s.quit(prog.quit_key)
    return r


def search_session(prog, text, cwd, env, word=SEARCH_WORD, fails=False):
    s = Session(prog.argv(text), cwd, env, prog.rows, prog.cols)
    try:
        r = {}
        s.until(lambda sc: rows_match(sc, prog.start(text)), s.t_spawn, "%s start-up" % prog.name)
        keys, enter, exp = prog.search_fails(text, word) if fails else prog.search(text, word)
        for key, shown in keys:
            s.until(lambda sc: rows_match(sc, shown), s.send(key), "%s search prompt" % prog.name)
        r["search"], r["search_bytes"] = s.until(lambda sc: rows_match(sc, exp), s.send(enter),
                                                 "%s search on %s" % (prog.name, text.name))
        r["search_mem"], r["search_anon"] = s.memory_kib()
    except BaseException:
        s.kill()
        raise
    # most holds its "Search failed" message until a key: the first quit
    # key takes it away.
    r["clean_exit"] = s.quit(prog.quit_key * (2 if fails else 1))
    return r


def spawn_floor(cwd, env):
    """What the harness itself costs to start a program: spawning a trivial
    one until its output shows."""
    s = Session(["printf", "ready"], cwd, env)
    spawn, _ = s.until(lambda sc: sc.text(0) == "ready", s.t_spawn, "printf")
    s.quit(b"")
    return spawn


def head_time(text, cwd, env):
    """`head -n 24 FILE` on the pseudo-terminal, from spawning it until its
    last output (the first 24 lines) has come."""
    s = Session(["head", "-n", "24", text.file], cwd, env)
    last = None
    while True:
        ready, _, _ = select.select([s.fd], [], [], STEP_TIMEOUT_S)
        if not ready:
            break
        try:
            data = os.read(s.fd, 65536)
        except OSError:
            data = b""
        if not data:
            break
        last = time.perf_counter()
    s.quit(b"")
    return None if last is None else last - s.t_spawn


def grep_time(path, env, word=SEARCH_WORD):
    """`grep -c WORD FILE`, spawned as the viewers are, until it has ended."""
    rfd, wfd = os.pipe()
    t0 = time.perf_counter()
    pid = os.posix_spawnp("grep", ["grep", "-c", word, path], env,
                          file_actions=[(os.POSIX_SPAWN_DUP2, wfd, 1)])
    os.close(wfd)
    out = b""
    while True:
        data = os.read(rfd, 4096)
        if not data:
            break
        out += data
    os.waitpid(pid, 0)
    t = time.perf_counter() - t0
    os.close(rfd)
    return t, out.decode().strip()
