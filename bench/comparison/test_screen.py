"""The screen emulator that judges every step of the comparison: each case
feeds bytes to an 80x25 screen and names every row that is not blank.

  python3 -m unittest discover -s bench -p 'test_*.py'
"""

import unittest

from comparison.screen import COLS, ROWS, Screen

FULL = "".join(chr(ord("a") + i % 26) for i in range(COLS))   # one whole row

# (case, bytes fed, {row: text}; every other row is blank)
CASES = [
    ("text, return and line feed", b"ab\r\ncd", {0: "ab", 1: "cd"}),
    ("line feed keeps the column", b"ab\ncd", {0: "ab", 1: "  cd"}),
    ("cursor position, from 1, default 1", b"\x1b[3;5Hx\x1b[Hy\x1b[;2Hz", {0: "yz", 2: "    x"}),
    ("cursor position clamped to the screen", b"\x1b[99;99Hz", {ROWS - 1: " " * (COLS - 1) + "z"}),
    ("cursor forward, back, up, down", b"\x1b[5;5H\x1b[3Ca\x1b[2Db\x1b[2Ac\x1b[Bd",
     {2: "       c", 3: "        d", 4: "      ba"}),
    ("column and row absolute", b"\x1b[10Ga\x1b[3db", {0: "         a", 2: "          b"}),
    ("erase to the line's end", b"abcdef\x1b[1;4H\x1b[K", {0: "abc"}),
    ("erase to the line's start", b"abcdef\x1b[1;4H\x1b[1K", {0: "    ef"}),
    ("erase the line", b"abcdef\x1b[1;4H\x1b[2K", {}),
    ("erase below", b"r0\r\nr1abc\r\nr2\x1b[2;4H\x1b[J", {0: "r0", 1: "r1a"}),
    ("erase above", b"r0\r\nr1abc\r\nr2\x1b[2;4H\x1b[1J", {1: "    c", 2: "r2"}),
    ("erase all, the cursor stays", b"r0\r\nr1\x1b[2Jx", {1: "  x"}),
    ("erase characters", b"abcdef\x1b[1;2H\x1b[3X", {0: "a   ef"}),
    ("delete characters", b"abcdef\x1b[1;2H\x1b[2P", {0: "adef"}),
    ("insert blanks", b"abcdef\x1b[1;2H\x1b[2@", {0: "a  bcdef"}),
    ("the last column waits: a return stays on the row", FULL.encode() + b"\rX", {0: "X" + FULL[1:]}),
    ("the next character wraps", FULL.encode() + b"X", {0: FULL, 1: "X"}),
    ("no wrap with autowrap off", b"\x1b[?7l" + FULL.encode() + b"XY", {0: FULL[:-1] + "Y"}),
    ("a line feed on the last row scrolls", b"top" + b"\n" * (ROWS - 1) + b"\rlast\nend",
     {ROWS - 2: "last", ROWS - 1: "    end"}),
    ("scrolling stays in the region", b"r0\r\nr1\r\nr2\r\nr3\x1b[2;3r\x1b[3;1H\nx",
     {0: "r0", 1: "r2", 2: "x", 3: "r3"}),
    ("reverse index on the top row scrolls down", b"r0\r\nr1\x1b[H\x1bMnew", {0: "new", 1: "r0", 2: "r1"}),
    ("reverse index below the top moves up", b"r0\r\nr1\x1bMx", {0: "r0x", 1: "r1"}),
    ("insert and delete lines", b"r0\r\nr1\r\nr2\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M", {0: "r0", 2: "r1"}),
    ("scroll up and down", b"r0\r\nr1\x1b[S\x1b[2T", {2: "r1"}),
    ("save and restore the cursor", b"\x1b[3;3H\x1b7\x1b[Hab\x1b8cd", {0: "ab", 2: "  cd"}),
    ("back space and tab", b"abc\bX\tT", {0: "abX     T"}),
    ("colours, modes and titles are dropped",
     b"\x1b[1;31mA\x1b[0m\x1b]0;title\x07B\x1b]2;t\x1b\\C\x1b[?25l\x1b[?1hD\x1b(BE", {0: "ABCDE"}),
    ("UTF-8 glyphs are one column", "äö═▒ü".encode(), {0: "äö═▒ü"}),
    ("the alternate screen starts blank and gives the main one back",
     b"main\x1b[?1049halt\x1b[?1049l", {0: "main"}),
]


class ScreenTest(unittest.TestCase):
    def test_cases(self):
        for name, data, rows in CASES:
            with self.subTest(name):
                s = Screen()
                s.feed(data)
                got = {r: s.text(r) for r in range(ROWS) if s.text(r)}
                self.assertEqual(got, rows, "\n" + s.dump())

    def test_on_the_alternate_screen_the_cursor_stays(self):
        s = Screen()
        s.feed(b"main\x1b[?1049halt")
        self.assertEqual([s.text(0), s.text(1)], ["    alt", ""])

    def test_a_glyph_split_between_two_reads(self):
        s = Screen()
        data = "Größe".encode()
        s.feed(data[:3])
        s.feed(data[3:])
        self.assertEqual(s.text(0), "Größe")

    def test_a_sequence_split_between_two_reads(self):
        s = Screen()
        s.feed(b"\x1b[1")
        s.feed(b"0;4Hx")
        self.assertEqual(s.text(9), "   x")

    def test_the_screen_has_its_size(self):
        s = Screen(rows=3, cols=10)
        s.feed(b"\x1b[9;99Hx")
        self.assertEqual([s.text(r) for r in range(3)], ["", "", "         x"])


if __name__ == "__main__":
    unittest.main()
