"""What each program shows: the rows a step must bring to the screen, on a
screen of any size."""

import os
import re

from .screen import COLS, ROWS

KEY_PGDN = b"\x1b[6~"
KEY_END = b"\x1b[F"


class Prefix(str):
    """An expected row of a text wider than the screen: the row shows at
    least these characters from its start (a program may mark the cut in
    the last column)."""


def rows_match(screen, expected):
    for row, want in expected:
        got = screen.text(row)
        if isinstance(want, re.Pattern):
            if not want.search(got):
                return False
        elif isinstance(want, Prefix):
            if not got.startswith(want):
                return False
        elif got != want:
            return False
    return True


class Text:
    """A text the programs show. piped: it comes through a pipe, not as a
    file named on the command line. lines may be only the text's first
    lines where no step goes further (a start-up on a huge text)."""

    def __init__(self, name, path, lines, piped=False):
        self.name, self.path, self.lines = name, path, lines
        self.piped = piped
        self.file = os.path.basename(path)
        self.width = max((len(l) for l in lines), default=0)

    @property
    def n(self):
        return len(self.lines)

    def line(self, number, past_end="", cols=COLS):
        if not 1 <= number <= self.n:
            return past_end
        text = self.lines[number - 1]
        if len(text) > cols - 1:
            return Prefix(text[:cols - 1].rstrip())
        return text.rstrip()


class Program:
    """A program on a screen of rows x cols; text_rows is how many rows of
    text it shows there."""
    quit_key = b"q"

    def __init__(self, rows=ROWS, cols=COLS):
        self.rows, self.cols = rows, cols

    def pgdn_many(self, text, k):
        """k PgDn in one write, from the top."""
        return KEY_PGDN * k, self.pgdn(text, k)[1]


class Ours(Program):
    """The viewer: a title row, the text rows, the status row with "Zle"."""
    name = "ours"
    quit_key = b"\x1b"

    def __init__(self, programs, name="ours", rows=ROWS, cols=COLS):
        super().__init__(rows, cols)
        self.programs = programs  # text name -> program path
        self.name = name
        self.text_rows = rows - 2

    def argv(self, text):
        return [self.programs[text.name]]

    def screen(self, text, top):
        exp = [(1 + i, text.line(top + i, "", self.cols)) for i in range(self.text_rows)]
        exp.append((self.rows - 1, re.compile(r"Zle:?0*%d\s*$" % top)))
        return exp

    def start(self, text):
        return self.screen(text, 1)

    def pgdn(self, text, k):
        """The k-th PgDn from the top: one page is the text rows less one."""
        return KEY_PGDN, self.screen(text, 1 + k * (self.text_rows - 1))

    def end(self, text):
        return KEY_END, self.screen(text, max(1, text.n - self.text_rows + 1))

    def search(self, text, word):
        # The found line stands on the fifth text row.
        keys = [(b"s", [(self.rows - 1, re.compile(r"^Suche : "))]),
                (word.encode(), [(self.rows - 1, re.compile(r"^Suche : " + re.escape(word)))])]
        return keys, b"\r", self.screen(text, text.n - 4)

    def search_fails(self, text, word):
        # The bell, and the screen as before the prompt.
        keys, enter, _ = self.search(text, word)
        return keys, enter, self.screen(text, 1)


class Pager(Program):
    """The bare viewer showing a text file, or a pipe, in its pager: a title
    row, the text rows, the status row with the line number; q quits."""
    name = "ours"

    def __init__(self, viewer, name="ours", rows=ROWS, cols=COLS):
        super().__init__(rows, cols)
        self.viewer = viewer
        self.name = name
        self.text_rows = rows - 2

    def argv(self, text):
        return [self.viewer] if text.piped else [self.viewer, text.file]

    def start(self, text):
        exp = [(1 + i, text.line(1 + i, "", self.cols)) for i in range(self.text_rows)]
        exp.append((self.rows - 1, re.compile(r"Zeile\s+1/[0-9]+\+?\s+[0-9]+%$")))
        return exp


class Less(Program):
    """less with its defaults: the text rows and the prompt row; long lines
    chopped (-S) on a text wider than the screen."""
    name = "less"

    def __init__(self, rows=ROWS, cols=COLS):
        super().__init__(rows, cols)
        self.text_rows = rows - 1

    def argv(self, text):
        return ["less"] + (["-S"] if text.width > self.cols else []) + ([] if text.piped else [text.file])

    def screen(self, text, top, prompt):
        exp = [(i, text.line(top + i, "~", self.cols)) for i in range(self.text_rows)]
        exp.append((self.rows - 1, prompt))
        return exp

    def start(self, text):
        return self.screen(text, 1, ":" if text.piped else text.file)

    def pgdn(self, text, k):
        return KEY_PGDN, self.screen(text, 1 + k * self.text_rows, ":")

    def end(self, text):
        return b"G", self.screen(text, max(1, text.n - self.text_rows + 1), "(END)")

    def search(self, text, word):
        keys = [(b"/" + word.encode(), [(self.rows - 1, "/" + word)])]
        # The found line goes to the top row, "~" below the end.
        return keys, b"\r", self.screen(text, text.n, "(END)")

    def search_fails(self, text, word):
        keys, enter, _ = self.search(text, word)
        exp = self.screen(text, 1, "")[:-1] + [(self.rows - 1, re.compile(r"^Pattern not found"))]
        return keys, enter, exp


class Most(Program):
    """most: the text rows, its status row and a message row."""
    name = "most"

    def __init__(self, rows=ROWS, cols=COLS):
        super().__init__(rows, cols)
        self.text_rows = rows - 2

    def argv(self, text):
        return ["most", text.file]

    def screen(self, text, top):
        exp = [(i, text.line(top + i, "", self.cols)) for i in range(self.text_rows)]
        exp.append((self.rows - 2, re.compile(r"^-- MOST: %s\s.*\(%d,1\)" % (re.escape(text.file), top))))
        return exp

    def start(self, text):
        return self.screen(text, 1)

    def pgdn(self, text, k):
        return KEY_PGDN, self.screen(text, 1 + k * self.text_rows)

    def end(self, text):
        return b"B", self.screen(text, max(1, text.n - self.text_rows + 2))

    def search(self, text, word):
        keys = [(b"/", [(self.rows - 1, re.compile(r"^Search:"))]),
                (word.encode(), [(self.rows - 1, re.compile(r"^Search: " + re.escape(word)))])]
        # A line near the end: most shows the last screenful, as B does.
        return keys, b"\r", self.screen(text, max(1, text.n - self.text_rows + 2))

    def search_fails(self, text, word):
        keys, enter, _ = self.search(text, word)
        exp = self.screen(text, 1) + [(self.rows - 1, re.compile(r"^Search failed"))]
        return keys, enter, exp
