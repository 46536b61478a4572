#!/usr/bin/env python3
"""A terminal screen to SVG: reads what `tmux capture-pane -p -e` prints
(text with SGR escapes) on standard input and writes an SVG picture of it,
one cell 9 x 18 pixels: direct colours as they are, the 256 colours and
the 16 in xterm's default palette. Blinking cells are
drawn as they show when lit."""
import html
import re
import sys

PALETTE = [
    "#000000", "#cd0000", "#00cd00", "#cdcd00", "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5",
    "#7f7f7f", "#ff0000", "#00ff00", "#ffff00", "#5c5cff", "#ff00ff", "#00ffff", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = "#e5e5e5", "#000000"
CELL_W, CELL_H = 9, 18
SGR = re.compile(r"\x1b\[([0-9;]*)m")


def colour_256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    v = 8 + (n - 232) * 10
    return "#%02x%02x%02x" % (v, v, v)


def cells(lines):
    """Each row as a list of (char, fg, bg, bold) and the background that
    fills the rest of it (tmux leaves trailing blanks out); attributes carry
    across rows."""
    fg = bg = None
    bold = reverse = False
    rows = []
    for line in lines:
        row = []
        pos = 0
        for m in list(SGR.finditer(line)) + [None]:
            text = line[pos:m.start()] if m else line[pos:]
            for ch in text:
                f, b = (bg or DEFAULT_BG, fg or DEFAULT_FG) if reverse else (fg or DEFAULT_FG, bg or DEFAULT_BG)
                row.append((ch, f, b, bold))
            if not m:
                break
            pos = m.end()
            params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
            i = 0
            while i < len(params):
                p = params[i]
                if p == 0:
                    fg = bg = None
                    bold = reverse = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif p == 7:
                    reverse = True
                elif p == 27:
                    reverse = False
                elif 30 <= p <= 37:
                    fg = PALETTE[p - 30]
                elif 90 <= p <= 97:
                    fg = PALETTE[p - 90 + 8]
                elif 40 <= p <= 47:
                    bg = PALETTE[p - 40]
                elif 100 <= p <= 107:
                    bg = PALETTE[p - 100 + 8]
                elif p == 39:
                    fg = None
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                    if p == 38:
                        fg = colour_256(params[i + 2])
                    else:
                        bg = colour_256(params[i + 2])
                    i += 2
                elif p in (38, 48) and i + 4 < len(params) and params[i + 1] == 2:
                    rgb = "#%02x%02x%02x" % tuple(params[i + 2:i + 5])
                    if p == 38:
                        fg = rgb
                    else:
                        bg = rgb
                    i += 4
                i += 1
        fill = (fg or DEFAULT_FG) if reverse else (bg or DEFAULT_BG)
        rows.append((row, fill))
    return rows


def main():
    columns = int(sys.argv[1]) if len(sys.argv) > 1 else 80
    lines = sys.stdin.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    rows = cells(lines)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="DejaVu Sans Mono, monospace" '
           'font-size="15">' % (columns * CELL_W, len(rows) * CELL_H),
           '<rect width="100%%" height="100%%" fill="%s"/>' % DEFAULT_BG]
    for y, (row, fill) in enumerate(rows):
        row = row + [(" ", DEFAULT_FG, fill, False)] * (columns - len(row))
        x = 0
        while x < columns:  # background runs
            end = x
            while end < columns and row[end][2] == row[x][2]:
                end += 1
            if row[x][2] != DEFAULT_BG:
                out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>' %
                           (x * CELL_W, y * CELL_H, (end - x) * CELL_W, CELL_H, row[x][2]))
            x = end
        x = 0
        while x < columns:  # text runs of one colour
            end = x
            while end < columns and row[end][1:] == row[x][1:] and row[end][1] == row[x][1]:
                end += 1
            text = "".join(c[0] for c in row[x:end])
            if text.strip():
                weight = ' font-weight="bold"' if row[x][3] else ""
                out.append('<text x="%d" y="%d" fill="%s"%s textLength="%d" xml:space="preserve">%s</text>' %
                           (x * CELL_W, y * CELL_H + 14, row[x][1], weight, (end - x) * CELL_W, html.escape(text)))
            x = end
    out.append("</svg>")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
