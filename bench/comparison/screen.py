"""A small screen emulator: cursor addressing, erasing, scrolling, wrapping,
the alternate screen; colours and modes are read and dropped. It decides
when a step of the comparison is complete, so every figure rests on it."""

import codecs

ROWS, COLS = 25, 80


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
        self.in_alt = False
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
                        if entering != self.in_alt:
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
