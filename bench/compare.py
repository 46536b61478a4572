#!/usr/bin/env python3
"""Whole-program benchmark: our self-displaying viewer against the pager less
(and most, when it is installed), in an 80x25 pseudo-terminal.

Every figure is taken from the outside, the way a user sees it: the harness
starts the program on a pseudo-terminal, sends keys, and follows the bytes
the program writes with a small screen emulator. A step is complete at the
moment the emulated screen shows exactly the rows that step must show (the
last row drawn by all three programs is their status or prompt row, so this
is the moment the new screen is whole). The time of a step is from just
before the key is written (for start-up: just before fork) to the read of
the output chunk that completed the screen.

Only the Python standard library is used. Nothing here asserts on a time:
the script measures and prints.

  python3 bench/compare.py --build build          # the full run (11 runs each)
  python3 bench/compare.py --build build --quick  # a smoke test (3 runs)
"""

import argparse
import codecs
import fcntl
import os
import random
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

ROWS, COLS = 25, 80
QUIET_S = 0.03        # output must rest this long before a step is judged
STEP_TIMEOUT_S = 30.0
SEARCH_WORD = "Schlussvermerk"
SMALL_LINES = 1700
BIG_LINES = 65535
BIG_WIDTH = 55

PGDN_PRESSES = 5      # PgDn presses per run, from the top: their median time, mean bytes
KEY_PGDN = b"\x1b[6~"
KEY_END = b"\x1b[F"

# --------------------------------------------------------------------------
# A small screen emulator: cursor addressing, erasing, scrolling, wrapping,
# the alternate screen; colours and modes are read and dropped.


class Screen:
    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols
        self.grid = [[" "] * cols for _ in range(rows)]
        self.other = [[" "] * cols for _ in range(rows)]
        self.y = self.x = 0
        self.top, self.bottom = 0, rows - 1
        self.pending_wrap = False
        self.autowrap = True
        self.saved = (0, 0)
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")
        self.state = "ground"
        self.params = ""

    def text(self, row):
        return "".join(self.grid[row]).rstrip()

    def dump(self):
        return "\n".join("%2d|%s" % (r + 1, self.text(r)) for r in range(self.rows))

    def feed(self, data):
        for ch in self.decoder.decode(data):
            self._put(ch)

    def _blank(self):
        return [" "] * self.cols

    def _scroll_up(self, n=1):
        for _ in range(n):
            del self.grid[self.top]
            self.grid.insert(self.bottom, self._blank())

    def _scroll_down(self, n=1):
        for _ in range(n):
            del self.grid[self.bottom]
            self.grid.insert(self.top, self._blank())

    def _linefeed(self):
        if self.y == self.bottom:
            self._scroll_up()
        elif self.y < self.rows - 1:
            self.y += 1

    def _put(self, ch):
        state = self.state
        if state == "ground":
            o = ord(ch)
            if o >= 0x20 and o != 0x7F:
                if self.pending_wrap and self.autowrap:
                    self.x = 0
                    self._linefeed()
                self.pending_wrap = False
                self.grid[self.y][self.x] = ch
                if self.x == self.cols - 1:
                    self.pending_wrap = True
                else:
                    self.x += 1
            elif ch == "\x1b":
                self.state = "esc"
            elif ch == "\r":
                self.x = 0
                self.pending_wrap = False
            elif ch in "\n\x0b\x0c":
                self._linefeed()
                self.pending_wrap = False
            elif ch == "\b":
                self.x = max(0, self.x - 1)
                self.pending_wrap = False
            elif ch == "\t":
                self.x = min(self.cols - 1, (self.x // 8 + 1) * 8)
        elif state == "esc":
            self.state = "ground"
            self.pending_wrap = False
            if ch == "[":
                self.state, self.params = "csi", ""
            elif ch == "]":
                self.state = "osc"
            elif ch in "()*+#":
                self.state = "skip1"
            elif ch == "7":
                self.saved = (self.y, self.x)
            elif ch == "8":
                self.y, self.x = self.saved
            elif ch == "M":
                if self.y == self.top:
                    self._scroll_down()
                elif self.y > 0:
                    self.y -= 1
            elif ch == "D":
                self._linefeed()
            elif ch == "E":
                self.x = 0
                self._linefeed()
        elif state == "skip1":
            self.state = "ground"
        elif state == "osc":
            if ch == "\x07":
                self.state = "ground"
            elif ch == "\x1b":
                self.state = "osc_esc"
        elif state == "osc_esc":
            self.state = "ground" if ch == "\\" else "osc"
        elif state == "csi":
            if 0x40 <= ord(ch) <= 0x7E:
                self.state = "ground"
                self._csi(self.params, ch)
            else:
                self.params += ch

    def _csi(self, params, final):
        self.pending_wrap = False
        private = params[:1] in ("?", ">", "<", "=")
        body = params[1:] if private else params
        try:
            args = [int(a) if a else 0 for a in body.split(";")] if body else []
        except ValueError:
            return

        def arg(i, default):
            return args[i] if len(args) > i and args[i] else default

        rows, cols = self.rows, self.cols
        if private:
            if final in "hl":
                for mode in args:
                    if mode == 7:
                        self.autowrap = final == "h"
                    elif mode in (47, 1047, 1049):
                        entering = final == "h"
                        if entering != getattr(self, "in_alt", False):
                            self.in_alt = entering
                            self.grid, self.other = self.other, self.grid
                            if entering:
                                self.grid = [self._blank() for _ in range(rows)]
            return
        if final in "Hf":
            self.y = min(rows - 1, arg(0, 1) - 1)
            self.x = min(cols - 1, arg(1, 1) - 1)
        elif final == "A":
            self.y = max(0, self.y - arg(0, 1))
        elif final == "B":
            self.y = min(rows - 1, self.y + arg(0, 1))
        elif final == "C":
            self.x = min(cols - 1, self.x + arg(0, 1))
        elif final == "D":
            self.x = max(0, self.x - arg(0, 1))
        elif final in "G`":
            self.x = min(cols - 1, arg(0, 1) - 1)
        elif final == "d":
            self.y = min(rows - 1, arg(0, 1) - 1)
        elif final == "K":
            lo, hi = {0: (self.x, cols), 1: (0, self.x + 1), 2: (0, cols)}.get(arg(0, 0), (0, 0))
            row = self.grid[self.y]
            for i in range(lo, hi):
                row[i] = " "
        elif final == "J":
            mode = arg(0, 0)
            if mode == 0:
                for i in range(self.x, cols):
                    self.grid[self.y][i] = " "
                span = range(self.y + 1, rows)
            elif mode == 1:
                for i in range(0, self.x + 1):
                    self.grid[self.y][i] = " "
                span = range(0, self.y)
            else:
                span = range(rows)
            for r in span:
                self.grid[r] = self._blank()
        elif final == "r":
            self.top = arg(0, 1) - 1
            self.bottom = min(rows - 1, arg(1, rows) - 1)
            self.y = self.x = 0
        elif final == "L" and self.top <= self.y <= self.bottom:
            for _ in range(arg(0, 1)):
                del self.grid[self.bottom]
                self.grid.insert(self.y, self._blank())
        elif final == "M" and self.top <= self.y <= self.bottom:
            for _ in range(arg(0, 1)):
                del self.grid[self.y]
                self.grid.insert(self.bottom, self._blank())
        elif final == "S":
            self._scroll_up(arg(0, 1))
        elif final == "T":
            self._scroll_down(arg(0, 1))
        elif final == "P":
            row = self.grid[self.y]
            del row[self.x:self.x + arg(0, 1)]
            row.extend([" "] * (cols - len(row)))
        elif final == "@":
            row = self.grid[self.y]
            for _ in range(arg(0, 1)):
                row.insert(self.x, " ")
            del row[cols:]
        elif final == "X":
            for i in range(self.x, min(cols, self.x + arg(0, 1))):
                self.grid[self.y][i] = " "


# --------------------------------------------------------------------------
# A program on a pseudo-terminal.


class StepTimeout(Exception):
    pass


class Session:
    def __init__(self, argv, cwd, env):
        self.screen = Screen()
        master, slave = os.openpty()   # both close on exec
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        if os.getcwd() != cwd:
            os.chdir(cwd)
        # posix_spawn (a vfork) rather than fork: the harness's own start-up
        # cost stays small. The child is a session leader without a terminal,
        # so opening the pseudo-terminal's slave makes it its controlling one.
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                   (os.POSIX_SPAWN_DUP2, 0, 1),
                   (os.POSIX_SPAWN_DUP2, 0, 2)]
        self.t_spawn = time.perf_counter()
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


# --------------------------------------------------------------------------
# What each program shows.


def rows_match(screen, expected):
    for row, want in expected:
        got = screen.text(row)
        if isinstance(want, re.Pattern):
            if not want.search(got):
                return False
        elif got != want:
            return False
    return True


class Text:
    def __init__(self, name, path, lines):
        self.name, self.path, self.lines = name, path, lines
        self.file = os.path.basename(path)
        self.shown = [l[:COLS].rstrip() for l in lines]

    @property
    def n(self):
        return len(self.lines)

    def line(self, number, past_end=""):
        return self.shown[number - 1] if 1 <= number <= self.n else past_end


class Ours:
    """The viewer: a title row, 23 text rows, the status row with "Zle"."""
    name = "ours"
    quit_key = b"\x1b"
    rows = 23

    def __init__(self, programs):
        self.programs = programs  # text name -> program path

    def argv(self, text):
        return [self.programs[text.name]]

    def screen(self, text, top):
        exp = [(1 + i, text.line(top + i)) for i in range(self.rows)]
        exp.append((ROWS - 1, re.compile(r"Zle:?0*%d\s*$" % top)))
        return exp

    def start(self, text):
        return self.screen(text, 1)

    def pgdn(self, text, k):
        """The k-th PgDn from the top: one page is the text rows less one."""
        return KEY_PGDN, self.screen(text, 1 + k * (self.rows - 1))

    def end(self, text):
        return KEY_END, self.screen(text, max(1, text.n - self.rows + 1))

    def search(self, text, word):
        # The found line stands on the fifth text row.
        keys = [(b"s", [(ROWS - 1, re.compile(r"^Suche : "))]),
                (word.encode(), [(ROWS - 1, re.compile(r"^Suche : " + re.escape(word)))])]
        return keys, b"\r", self.screen(text, text.n - 4)


class Less:
    """less with its defaults: 24 text rows and the prompt row."""
    name = "less"
    quit_key = b"q"
    rows = 24

    def argv(self, text):
        return ["less", text.file]

    def screen(self, text, top, prompt):
        exp = [(i, text.line(top + i, "~")) for i in range(self.rows)]
        exp.append((ROWS - 1, prompt))
        return exp

    def start(self, text):
        return self.screen(text, 1, text.file)

    def pgdn(self, text, k):
        return KEY_PGDN, self.screen(text, 1 + k * self.rows, ":")

    def end(self, text):
        return b"G", self.screen(text, max(1, text.n - self.rows + 1), "(END)")

    def search(self, text, word):
        keys = [(b"/" + word.encode(), [(ROWS - 1, "/" + word)])]
        # The found line goes to the top row, "~" below the end.
        return keys, b"\r", self.screen(text, text.n, "(END)")


class Most:
    """most: 23 text rows, its status row and a message row."""
    name = "most"
    quit_key = b"q"
    rows = 23

    def argv(self, text):
        return ["most", text.file]

    def screen(self, text, top):
        exp = [(i, text.line(top + i)) for i in range(self.rows)]
        exp.append((ROWS - 2, re.compile(r"^-- MOST: %s\s.*\(%d,1\)" % (re.escape(text.file), top))))
        return exp

    def start(self, text):
        return self.screen(text, 1)

    def pgdn(self, text, k):
        return KEY_PGDN, self.screen(text, 1 + k * self.rows)

    def end(self, text):
        return b"B", self.screen(text, max(1, text.n - self.rows + 2))

    def search(self, text, word):
        keys = [(b"/", [(ROWS - 1, re.compile(r"^Search:"))]),
                (word.encode(), [(ROWS - 1, re.compile(r"^Search: " + re.escape(word)))])]
        # A line near the end: most shows the last screenful, as B does.
        return keys, b"\r", self.screen(text, max(1, text.n - self.rows + 2))


# --------------------------------------------------------------------------
# The texts.

WORDS = ("der die das und ist nicht ein eine mit für auf dem den des von zu im "
         "Sie es werden kann Programm Datei Zeile Seite Taste Fenster Suche "
         "Eintrag Handbuch Betrachter Dokument Anzeige Drucker Kapitel Tabelle "
         "Feld Wert Länge Größe über schön Menü Ausgabe Diskette Übersicht "
         "Bildschirm zurück weiter Inhalt Verzeichnis Schlüssel Straße").split()


def german_lines(count, width, seed):
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        s = ""
        while len(s) < width:
            s += (" " if s else "") + rnd.choice(WORDS)
        out.append(s[:width].rstrip())
    return out


def small_lines(repo):
    """The manual's document lines, without its header and markup; German
    filler if the manual is not there."""
    path = os.path.join(repo, "documents", "manual.txt")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        lines = lines[lines.index("---") + 1:]
        lines = [re.sub(r"~(#[0-9Ii]|[0-9A-Fa-f]{2})", "", l).rstrip() for l in lines]
        lines = [l for l in lines]
        if len(lines) >= SMALL_LINES:
            lines = lines[:SMALL_LINES]
            source = "documents/manual.txt (document lines, markup removed)"
        else:
            lines += german_lines(SMALL_LINES - len(lines), BIG_WIDTH, 7)
            source = "documents/manual.txt and generated lines"
    except (OSError, ValueError):
        lines = german_lines(SMALL_LINES, BIG_WIDTH, 7)
        source = "generated German-like lines"
    # A first line that looks like "key: value" would be read as a header.
    if re.match(r"^[A-Za-z]+:", lines[0]):
        lines[0] = " " + lines[0]
    return lines, source


def big_lines(count):
    lines = german_lines(count - 1, BIG_WIDTH, 1)
    lines.append("Ende des Textes mit dem %s hier" % SEARCH_WORD)
    return lines


def write_text(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def mkdoc_build(mkdoc, source, program):
    r = subprocess.run([mkdoc, "build", source, "-o", program], capture_output=True, text=True)
    return r.returncode == 0, (r.stderr or r.stdout).strip()


# --------------------------------------------------------------------------
# Measuring.


def child_env():
    env = {k: v for k, v in os.environ.items()
           if k not in ("LESS", "LESSOPEN", "LESSCLOSE", "LESSKEY", "LESSCHARSET", "MOST_INITFILE",
                        "LINES", "COLUMNS", "LC_ALL", "LC_CTYPE")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LESSHISTFILE="-")
    return env


def nav_session(prog, text, cwd, env):
    """Start-up, PgDn, End, then the peak memory before quitting."""
    s = Session(prog.argv(text), cwd, env)
    try:
        r = {}
        first = prog.start(text)
        text_rows = first[:-1]   # all but the status or prompt row
        r["start"], r["start_bytes"] = s.until(lambda sc: rows_match(sc, first), s.t_spawn,
                                               "%s start-up on %s" % (prog.name, text.name),
                                               early=lambda sc: rows_match(sc, text_rows))
        r["start_text"] = s.early
        times, sizes = [], []
        for k in range(1, PGDN_PRESSES + 1):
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


def search_session(prog, text, cwd, env):
    s = Session(prog.argv(text), cwd, env)
    try:
        r = {}
        s.until(lambda sc: rows_match(sc, prog.start(text)), s.t_spawn, "%s start-up" % prog.name)
        keys, enter, exp = prog.search(text, SEARCH_WORD)
        for key, shown in keys:
            s.until(lambda sc: rows_match(sc, shown), s.send(key), "%s search prompt" % prog.name)
        r["search"], r["search_bytes"] = s.until(lambda sc: rows_match(sc, exp), s.send(enter),
                                                 "%s search on %s" % (prog.name, text.name))
        r["search_mem"], r["search_anon"] = s.memory_kib()
    except BaseException:
        s.kill()
        raise
    r["clean_exit"] = s.quit(prog.quit_key)
    return r


def spawn_floor(cwd, env):
    """What the harness itself costs to start a program: spawning a trivial
    one until its output shows."""
    s = Session(["printf", "ready"], cwd, env)
    spawn, _ = s.until(lambda sc: sc.text(0) == "ready", s.t_spawn, "printf")
    s.quit(b"")
    return spawn


def grep_time(path, env):
    """`grep -c WORD FILE`, spawned as the viewers are, until it has ended."""
    rfd, wfd = os.pipe()
    t0 = time.perf_counter()
    pid = os.posix_spawnp("grep", ["grep", "-c", SEARCH_WORD, path], env,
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


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def version_of(cmd):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=5)
        out = [l.strip() for l in (r.stdout + r.stderr).splitlines() if l.strip()]
        return out[0] if out else "?"
    except (OSError, subprocess.TimeoutExpired):
        return "?"


# --------------------------------------------------------------------------
# Reporting.


def ms(x):
    return "–" if x is None else "%.2f ms" % (x * 1000)


def kib(x):
    if x is None:
        return "–"
    return "%.1f MiB" % (x / 1024) if x >= 1024 else "%d KiB" % x


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratios(a, b):
    return [x / y for x, y in zip(a, b) if x is not None and y]


def median_at_most(rs, limit):
    return bool(rs) and statistics.median(rs) <= limit


def ratio_cell(rs):
    if not rs:
        return "–"
    return "%.2f / %.2f / %.2f" % (min(rs), statistics.median(rs), max(rs))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="the build folder with mkdoc and viewer (default: build)")
    ap.add_argument("--runs", type=int, default=None, help="runs of each program (default 11, 3 with --quick)")
    ap.add_argument("--quick", action="store_true", help="fewer runs, for a smoke test")
    ap.add_argument("--without-most", action="store_true", help="leave most out even when it is installed")
    ap.add_argument("--per-run", action="store_true", help="also print every run's figures")
    args = ap.parse_args()
    runs = args.runs if args.runs else (3 if args.quick else 11)
    runs = max(1, runs)

    build = args.build
    if not os.path.isabs(build) and not os.path.isdir(build):
        build = os.path.join(repo, build)
    build = os.path.abspath(build)
    mkdoc = os.path.join(build, "mkdoc")
    if not os.access(mkdoc, os.X_OK):
        print("compare.py: no %s; build first (cmake --build %s)" % (mkdoc, build))
        return 1
    if not shutil.which("less"):
        print("compare.py: less is not installed; nothing to compare with")
        return 1
    have_most = shutil.which("most") is not None and not args.without_most

    work = tempfile.mkdtemp(prefix="viewer-compare-")
    env = child_env()
    findings = []
    try:
        # The texts and our programs made from them.
        lines, small_source = small_lines(repo)
        small = Text("1,700 lines", os.path.join(work, "small.txt"), lines)
        write_text(small.path, small.lines)
        big = Text("65,535 lines", os.path.join(work, "big.txt"), big_lines(BIG_LINES))
        write_text(big.path, big.lines)
        programs = {}
        for text, prog in ((small, "small"), (big, "big")):
            out = os.path.join(work, prog)
            ok, msg = mkdoc_build(mkdoc, text.path, out)
            if not ok and text is big:
                findings.append("mkdoc refused the %s text (%d bytes): %s" % (text.name, os.path.getsize(text.path), msg))
                lo, hi = 1, text.n
                while hi - lo > 1:   # the largest line count mkdoc accepts
                    mid = (lo + hi) // 2
                    write_text(text.path, big_lines(mid))
                    if mkdoc_build(mkdoc, text.path, out)[0]:
                        lo = mid
                    else:
                        hi = mid
                big = text = Text("{:,} lines (the most mkdoc took)".format(lo), text.path, big_lines(lo))
                write_text(text.path, text.lines)
                ok, msg = mkdoc_build(mkdoc, text.path, out)
            if not ok:
                print("compare.py: mkdoc build %s failed: %s" % (text.path, msg))
                return 1
            programs[text.name] = out
        texts = [small, big]

        progs = [Ours(programs), Less()] + ([Most()] if have_most else [])
        names = [p.name for p in progs]
        results = {(p.name, t.name): [] for p in progs for t in texts}
        searches = {p.name: [] for p in progs}
        greps = []
        floors = []
        unclean = []

        def one_round(record):
            for t in texts:
                for p in progs:
                    r = nav_session(p, t, work, env)
                    if not r["clean_exit"]:
                        unclean.append("%s on %s (navigation)" % (p.name, t.name))
                    if record:
                        results[(p.name, t.name)].append(r)
            for p in progs:
                r = search_session(p, big, work, env)
                if not r["clean_exit"]:
                    unclean.append("%s on %s (search)" % (p.name, big.name))
                if record:
                    searches[p.name].append(r)
            g = grep_time(big.path, env)
            f = spawn_floor(work, env)
            if record:
                greps.append(g)
                floors.append(f)

        load_before = os.getloadavg()[0]
        t_begin = time.perf_counter()
        one_round(False)      # warm-up: page cache, dynamic loader; not counted
        for _ in range(runs):
            one_round(True)
        elapsed = time.perf_counter() - t_begin
        load_after = os.getloadavg()[0]

        # ------------------------------------------------------------------
        def series(prog, text, key):
            return [r[key] for r in results[(prog, text.name)]]

        def sseries(prog, key):
            return [r[key] for r in searches[prog]]

        rows = []

        def verdict(ok):
            return "met" if ok else "**missed**"

        def add(figure, text_name, key_series, fmt, target_ratio, target_text, against="less"):
            vals = {n: key_series(n) for n in names}
            rs = ratios(vals["ours"], vals[against])
            cells = [fmt(med(vals[n])) if med(vals[n]) is not None else "–" for n in names]
            if not have_most:
                cells.append("not installed")
            m = statistics.median(rs) if rs else None
            ok = m is not None and m <= target_ratio
            rows.append([figure, text_name] + cells +
                        [ratio_cell(rs), target_text, verdict(ok) if target_ratio != float("inf") else "–"])

        for t in texts:
            add("start-up to the first full screen", t.name, lambda n: series(n, t, "start"), ms, 0.9, "≤ 0.9x less")
        for t in texts:
            add("start-up to the text rows (status or prompt row not yet)", t.name,
                lambda n: series(n, t, "start_text"), ms, float("inf"), "(for information)")
        for t in texts:
            add("PgDn: time to the new screen (median of %d presses)" % PGDN_PRESSES, t.name, lambda n: series(n, t, "pgdn"), ms, 1.0, "≤ 1.0x less")
            add("PgDn: bytes to the terminal (mean per press)", t.name, lambda n: series(n, t, "pgdn_bytes"),
                lambda v: "%.0f B" % v, 1.0, "≤ less's bytes")
        for t in texts:
            add("End: time to the last screen", t.name, lambda n: series(n, t, "end"), ms, 1.0, "≤ 1.0x less")
        for t in texts:
            add("End: bytes to the terminal", t.name, lambda n: series(n, t, "end_bytes"),
                lambda v: "%.0f B" % v, float("inf"), "(for information)")
        # Search: against most and against grep -c.
        s_ours = sseries("ours", "search")
        grep_t = [g[0] for g in greps]
        cells = [ms(med(sseries(n, "search"))) for n in names] + ([] if have_most else ["not installed"])
        rs_less = ratios(s_ours, sseries("less", "search"))
        if have_most:
            rs_most = ratios(s_ours, sseries("most", "search"))
            m = statistics.median(rs_most) if rs_most else float("inf")
            rows.append(["search from the top, word on the last line", big.name] + cells +
                        ["vs most: " + ratio_cell(rs_most) + "; vs less: " + ratio_cell(rs_less),
                         "≤ most's time", verdict(m <= 1.0)])
        else:
            rows.append(["search from the top, word on the last line", big.name] + cells +
                        ["vs less: " + ratio_cell(rs_less), "≤ most's time", "n/a (most: not installed)"])
        rs_grep = ratios(s_ours, grep_t)
        rows.append(["search: ours against `grep -c %s FILE` (grep %s)" % (SEARCH_WORD, ms(med(grep_t))), big.name,
                     ms(med(s_ours)), "–", "–",
                     "ours/grep: " + ratio_cell(rs_grep), "≤ 1.5x grep -c", verdict(median_at_most(rs_grep, 1.5))])
        rows.append(["search: bytes to the terminal", big.name] +
                    ["%.0f B" % med(sseries(n, "search_bytes")) for n in names] + ([] if have_most else ["not installed"]) +
                    [ratio_cell(ratios(sseries("ours", "search_bytes"), sseries("less", "search_bytes"))),
                     "(for information)", "–"])
        for t in texts:
            add("peak memory (VmHWM) after start-up, PgDn, End", t.name, lambda n: series(n, t, "mem"), kib, 1.0,
                "≤ 1.0x less")
        for t in texts:
            add("private memory (RssAnon) at quit, after End", t.name, lambda n: series(n, t, "anon"), kib,
                float("inf"), "(for information)")
        vals = {n: sseries(n, "search_mem") for n in names}
        rs = ratios(vals["ours"], vals["less"])
        rows.append(["peak memory (VmHWM) after the search", big.name] +
                    [kib(med(vals[n])) for n in names] + ([] if have_most else ["not installed"]) +
                    [ratio_cell(rs), "≤ 1.0x less", verdict(median_at_most(rs, 1.0))])

        header = ["figure", "text", "ours", "less", "most", "ours/less per run (min / median / max)",
                  "target", "verdict"]
        out = []
        out.append("Whole-program comparison, %dx%d pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8" % (COLS, ROWS))
        out.append("runs: %d of each program, interleaved (ours, less%s, ours, ...), after one warm-up round; "
                   "medians; %.0f s in all" % (runs, ", most" if have_most else "", elapsed))
        out.append("machine: %d CPUs, %s; 1-minute load average %.2f before, %.2f after (a busy machine "
                   "spreads the figures)" % (os.cpu_count() or 0, cpu_model(), load_before, load_after))
        out.append("less: %s, run as `less FILE` with LESS, LESSOPEN, LESSCLOSE unset and LESSHISTFILE=- "
                   "(its defaults: alternate screen, keypad mode, prompt with the file name)" % version_of(["less", "--version"]))
        out.append("most: %s" % (version_of(["most", "--version"]) if have_most else "not installed"))
        out.append("texts: {} ({:,} bytes): {}; {} ({:,} bytes): generated German-like lines of at most {} "
                   "characters, the word \"{}\" only on the last line".format(
                       small.name, os.path.getsize(small.path), small_source,
                       big.name, os.path.getsize(big.path), BIG_WIDTH, SEARCH_WORD))
        out.append("ours: programs made with `mkdoc build` from the same texts ({:,} and {:,} bytes)".format(
            os.path.getsize(programs[small.name]), os.path.getsize(programs[big.name])))
        out.append("")
        out.append("| " + " | ".join(header) + " |")
        out.append("|" + "---|" * len(header))
        for r in rows:
            out.append("| " + " | ".join(r) + " |")
        out.append("")
        for name in ("ours", "less"):
            a = med(series(name, small, "start"))
            b = med(series(name, big, "start"))
            out.append("start-up growth from %s to %s: %s %.2fx (%s -> %s)" % (
                small.name, big.name, name, b / a, ms(a), ms(b)))
        if have_most:
            a = med(series("most", small, "start"))
            b = med(series("most", big, "start"))
            out.append("start-up growth from %s to %s: most %.2fx (%s -> %s)" % (small.name, big.name, b / a, ms(a), ms(b)))
        out.append("harness floor: spawning `printf ready` until its output shows takes %s (in every start-up "
                   "figure); a key's way through the pseudo-terminal and back is in every key figure" % ms(med(floors)))
        grep_counts = sorted(set(g[1] for g in greps))
        if grep_counts != ["1"]:
            findings.append("grep -c counted %s lines with the search word, not 1" % grep_counts)
        for f in findings:
            out.append("finding: " + f)
        if unclean:
            out.append("did not end cleanly on its quit key: " + "; ".join(sorted(set(unclean))))
        else:
            out.append("every run ended cleanly on its quit key (Esc for ours, q for less and most), exit code 0")
        if args.per_run:
            out.append("")
            out.append("per run (ms; bytes):")
            for t in texts:
                for n in names:
                    for key in ("start", "pgdn", "end"):
                        out.append("  %s %s %s: %s" % (n, t.name, key, " ".join("%.2f" % (v * 1000) for v in series(n, t, key))))
                    out.append("  %s %s pgdn_bytes: %s" % (n, t.name, " ".join(str(v) for v in series(n, t, "pgdn_bytes"))))
            for n in names:
                out.append("  %s search: %s" % (n, " ".join("%.2f" % (v * 1000) for v in sseries(n, "search"))))
            out.append("  grep -c: %s" % " ".join("%.2f" % (v * 1000) for v in grep_t))
        print("\n".join(out))
        return 0
    except StepTimeout as e:
        print("compare.py: a step did not complete:\n%s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
