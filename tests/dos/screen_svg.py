#!/usr/bin/env python3
"""screen_svg.py SCREENS N OUT.svg: record N (from 0) of a screen file that
KEYDRIVE or dos_reference wrote (tests/dos/screen_record.h), drawn as the
PC's text screen in SVG: 9 x 16 pixel cells in the 16 colours of the PC's
text mode, the characters as their code page 437 glyphs in a monospaced
font, blinking cells blinking. The picture of the DOS viewer in docs/dos.md is
made with it from a run in dosbox."""
import sys
from xml.sax.saxutils import escape

PALETTE = ["#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
           "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"]
HEADER = 8
W, H = 9, 16


def records(data):
    at = 0
    while at + HEADER <= len(data):
        kind, rows, cols, crow, ccol = data[at:at + 5]
        cells = data[at + HEADER:at + HEADER + rows * cols * 2]
        yield kind, rows, cols, crow, ccol, cells
        at += HEADER + rows * cols * 2


def glyph(b):
    return " " if b == 0 else bytes([b]).decode("cp437") if b >= 0x20 else chr(0x2400 + b)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: screen_svg.py SCREENS N OUT.svg")
    data = open(sys.argv[1], "rb").read()
    chosen = list(records(data))[int(sys.argv[2])]
    _, rows, cols, crow, ccol, cells = chosen
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{cols * W}" height="{rows * H}" '
           f'font-family="DejaVu Sans Mono, Consolas, monospace" font-size="14">']
    for r in range(rows):
        c = 0
        while c < cols:
            attr = cells[(r * cols + c) * 2 + 1]
            end = c
            while end < cols and cells[(r * cols + end) * 2 + 1] == attr:
                end += 1
            back, fore, blink = PALETTE[(attr >> 4) & 7], PALETTE[attr & 15], attr & 0x80
            out.append(f'<rect x="{c * W}" y="{r * H}" width="{(end - c) * W}" height="{H}" fill="{back}"/>')
            text = "".join(glyph(cells[(r * cols + k) * 2]) for k in range(c, end))
            if text.strip():
                anim = ('<animate attributeName="opacity" values="1;0" dur="0.53s" calcMode="discrete" '
                        'repeatCount="indefinite"/>') if blink else ""
                out.append(f'<text x="{c * W}" y="{r * H + 12}" fill="{fore}" textLength="{(end - c) * W}" '
                           f'xml:space="preserve">{escape(text)}{anim}</text>')
            c = end
    out.append(f'<rect x="{ccol * W}" y="{crow * H + 13}" width="{W}" height="2" fill="#AAAAAA">'
               '<animate attributeName="opacity" values="1;0" dur="0.27s" calcMode="discrete" '
               'repeatCount="indefinite"/></rect>')
    out.append("</svg>")
    open(sys.argv[3], "w", encoding="utf-8").write("\n".join(out) + "\n")


main()
