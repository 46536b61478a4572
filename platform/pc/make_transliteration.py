#!/usr/bin/env python3
"""Writes platform/pc/transliteration_table.inc from the Unicode data of
Python's unicodedata and the code page 437 glyphs of platform/pc/cp437.cpp.

    python3 platform/pc/make_transliteration.py > platform/pc/transliteration_table.inc

The table holds, for every code point that has no code page 437 byte:
  - kCompositions: base + combining mark pairs whose composed form (NFC) has
    a code page 437 byte ("e" + U+0301 is 0x82);
  - kCombiningRanges: the combining marks (general category Mn and Me),
    which are dropped when they compose with nothing;
  - kStandIns: the usual stand-in, as code page 437 bytes: the hand-written
    entries of kHand below first, else the decomposition, each of its
    characters composed with its marks as far as code page 437 allows (its
    other marks dropped) or, where the code page lacks it, decomposed in
    turn; a circled character in parentheses, a fraction between blanks.
A code point in none of them is shown as the stand-in for nothing ("¿").
"""

import re
import sys
import unicodedata
from pathlib import Path

HERE = Path(__file__).resolve().parent

# The usual stand-ins that no decomposition gives, or that read better than
# the decomposition's ("(C)" rather than nothing, "EUR" for the euro sign).
kHand = {
    # Quotation marks.
    0x201E: '"', 0x201C: '"', 0x201D: '"', 0x201F: '"', 0x2033: '"',
    0x301D: '"', 0x301E: '"', 0xFF02: '"',
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x2032: "'",
    0x02B9: "'", 0x02BB: "'", 0x02BC: "'", 0x02BD: "'", 0x02C8: "'", 0x00B4: "'",
    0x2039: "<", 0x203A: ">",
    # Dashes, hyphens and the minus sign.
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2015: "-",
    0x2043: "-", 0x2212: "-", 0x00AD: "-", 0xFE58: "-", 0xFE63: "-", 0xFF0D: "-",
    0x2E3A: "-", 0x2E3B: "-",
    # Spaces (every other space decomposes to U+0020) and invisible characters.
    0x00A0: " ", 0x2007: " ", 0x202F: " ", 0x3000: " ",
    0x200B: "", 0x200C: "", 0x200D: "", 0x2060: "", 0xFEFF: "", 0x200E: "", 0x200F: "",
    0x034F: "",
    # Punctuation and symbols.
    0x2026: "...", 0x2023: ">", 0x2027: "-",
    0x20AC: "EUR", 0x00A9: "(C)", 0x00AE: "(R)", 0x2122: "(TM)", 0x2117: "(P)",
    0x00D7: "x", 0x2044: "/", 0x2215: "/", 0x2216: "\\", 0x2217: "*",
    0x00B8: ",", 0x02DC: "~", 0x02C6: "^",
    0x21D0: "<=", 0x21D2: "=>", 0x21D4: "<=>",
    0x2260: "!=", 0x226A: "<<", 0x226B: ">>",
    0x2213: "-+", 0x2030: " 0/00", 0x2031: " 0/000",
    0x2116: "No",
    0x25CF: "*", 0x25E6: "o",
    0x00B3: "^3", 0x03BC: "\u00B5", 0x2020: "+", 0x20B9: "INR", 0x212E: "e",
    0x2223: "|", 0x2236: ":", 0x223C: "~", 0x22D8: "<<<", 0x22D9: ">>>", 0x2423: "_",
    0x2035: "`", 0x2036: "``", 0x2037: "```", 0x20A1: "C=", 0x215F: " 1/", 0x30A0: "=", 0x02CB: "`", 0x02CD: "_", 0x02D0: ":", 0x05F3: "'", 0x05F4: '"',
    # Spacing accents that the decomposition makes a blank.
    0x037A: "i", 0x0384: "`", 0x0385: "`",
    # Letters without a decomposition.
    0x00D8: "O", 0x00F8: "o", 0x0110: "D", 0x0111: "d", 0x0126: "H", 0x0127: "h",
    0x0131: "i", 0x0132: "IJ", 0x0133: "ij", 0x0138: "q", 0x0141: "L", 0x0142: "l",
    0x014A: "N", 0x014B: "n", 0x0152: "OE", 0x0153: "oe", 0x0166: "T", 0x0167: "t",
    0x00DE: "TH", 0x00FE: "th", 0x00D0: "D", 0x00F0: "d", 0x0180: "b", 0x0189: "D",
    0x0197: "I", 0x01B5: "Z", 0x01B6: "z", 0x0237: "j", 0x0251: "a", 0x0261: "g",
    0x1E9E: "SS", 0x0190: "E", 0x025B: "e", 0x0186: "O", 0x0254: "o",
}
# The control pictures by the names of their controls.
for i, name in enumerate(
    "NUL SOH STX ETX EOT ENQ ACK BEL BS HT LF VT FF CR SO SI DLE DC1 DC2 DC3 DC4 NAK SYN "
    "ETB CAN EM SUB ESC FS GS RS US SP DEL".split()
):
    kHand[0x2400 + i] = name
kHand[0x2424] = "NL"


def cp437_glyphs():
    """The 256 glyphs of platform/pc/cp437.cpp, in byte order."""
    text = (HERE / "cp437.cpp").read_text()
    body = text[text.index("kGlyphs = {"):]
    body = body[: body.index("};")]
    body = re.sub(r"//[^\n]*", "", body)
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]+)", body)]
    assert len(values) == 256, len(values)
    return values


def main():
    glyphs = cp437_glyphs()
    to_byte = {}
    for b in range(255, -1, -1):
        to_byte[glyphs[b]] = b
    to_byte[0x20] = 0x20
    # Bytes a stand-in may hold: those a shown line holds as they are (not the
    # glyphs of the line end and the tab, nor 0xFF, the no-break space).
    usable = {cp: b for cp, b in to_byte.items() if b not in (0x00, 0x09, 0x0D, 0xFF)}

    def is_mark(cp):
        return unicodedata.category(chr(cp)) in ("Mn", "Me")

    def compose_prefix(chars):
        """The longest start of base + marks whose NFC is one usable glyph,
        as code page 437 bytes, or None."""
        for n in range(len(chars), 0, -1):
            c = unicodedata.normalize("NFC", "".join(chars[:n]))
            if len(c) == 1 and ord(c) in usable:
                return bytes([usable[ord(c)]])
        return None

    def stand_in(cp, depth=0):
        if cp in kHand:
            s = kHand[cp]
            return None if s is None else bytes(usable[ord(c)] for c in s)
        if depth > 0 and cp in usable:
            return bytes([usable[cp]])
        fields = unicodedata.decomposition(chr(cp)).split()
        if not fields:
            return None
        tag = fields[0] if fields[0].startswith("<") else ""
        d = [int(f, 16) for f in fields[1 if tag else 0 :]]
        out = b""
        i = 0
        while i < len(d):
            j = i + 1
            while j < len(d) and is_mark(d[j]):
                j += 1
            piece = compose_prefix([chr(c) for c in d[i:j]])
            if piece is None:
                if is_mark(d[i]):
                    i = j
                    continue
                piece = stand_in(d[i], depth + 1)
                if piece is None:
                    return None
            out += piece
            i = j
        if tag == "<circle>":
            out = b"(" + out + b")"
        elif tag == "<fraction>":
            out = b" " + out + b" "
        return out

    compositions = []
    for cp, b in sorted(usable.items()):
        d = unicodedata.normalize("NFD", chr(cp))
        if len(d) == 2:
            compositions.append((ord(d[0]), ord(d[1]), b))

    ranges = []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF or not is_mark(cp):
            continue
        if ranges and ranges[-1][1] == cp - 1:
            ranges[-1][1] = cp
        else:
            ranges.append([cp, cp])

    stand_ins = []
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF or cp in usable or cp < 0x20 or 0x7F <= cp < 0xA0:
            continue
        if is_mark(cp) and cp not in kHand:
            continue
        s = stand_in(cp)
        if s is not None:
            stand_ins.append((cp, s))

    # Runs of code points whose stand-ins are single bytes counting up with
    # them (fullwidth forms, mathematical letters) become ranges.
    ranges_out = []
    singles = []
    k = 0
    while k < len(stand_ins):
        cp, st = stand_ins[k]
        n = 1
        while (
            len(st) == 1
            and k + n < len(stand_ins)
            and stand_ins[k + n][0] == cp + n
            and len(stand_ins[k + n][1]) == 1
            and stand_ins[k + n][1][0] == st[0] + n
        ):
            n += 1
        if n >= 3:
            ranges_out.append((cp, cp + n - 1, st[0]))
        else:
            singles.extend(stand_ins[k : k + n])
        k += n

    pool = bytearray()
    index = {}
    entries = []
    for cp, st in singles:
        if st not in index:
            at = pool.find(st) if st else 0
            if at < 0:
                at = len(pool)
                pool += st
            index[st] = at
        entries.append((cp, index[st], len(st)))
    assert len(pool) < 65536 and all(n < 256 for _, _, n in entries)

    w = sys.stdout.write
    w("// Generated by platform/pc/make_transliteration.py from the Unicode data\n")
    w(f"// {unicodedata.unidata_version} and the glyphs of platform/pc/cp437.cpp; do not edit.\n\n")
    w("inline constexpr Composition kCompositions[] = {\n")
    for base, mark, b in sorted(compositions):
        w(f"    {{0x{base:04X}, 0x{mark:04X}, 0x{b:02X}}},\n")
    w("};\n\n")
    w("inline constexpr CodeRange kCombiningRanges[] = {\n")
    for lo, hi in ranges:
        w(f"    {{0x{lo:04X}, 0x{hi:04X}}},\n")
    w("};\n\n")
    w("inline constexpr StandInRange kStandInRanges[] = {\n")
    for lo, hi, b in ranges_out:
        w(f"    {{0x{lo:04X}, 0x{hi:04X}, 0x{b:02X}}},\n")
    w("};\n\n")
    w("inline constexpr char kStandInPool[] =\n")
    for k in range(0, len(pool), 32):
        chunk = "".join(f"\\x{c:02X}" for c in pool[k : k + 32])
        w(f'    "{chunk}"\n')
    w("    ;\n\n")
    w("// Code point << 8 | length, and the offset in kStandInPool.\n")
    w("inline constexpr uint32_t kStandInKeys[] = {\n")
    for cp, at, n in entries:
        w(f"    0x{cp:04X}{n:02X},\n")
    w("};\n")
    w("inline constexpr uint16_t kStandInOffsets[] = {\n")
    for cp, at, n in entries:
        w(f"    {at},\n")
    w("};\n")


main()
