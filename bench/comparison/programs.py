"""What each program shows: the rows a step must bring to the screen."""

import os
import re

from .screen import COLS, ROWS

KEY_PGDN = b"\x1b[6~"
KEY_END = b"\x1b[F"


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
