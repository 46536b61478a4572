"""The texts the programs show, and our programs made from them."""

import os
import random
import re
import shutil
import subprocess

SEARCH_WORD = "Schlussvermerk"
# 59 characters, all of them common in the texts: the longest search string
# the viewer takes, on the last line only.
COMMON_PHRASE = "die Datei mit der Zeile und das Programm auf dem Fenster im"
# Common bytes that stand nowhere in this order: a search that fails.
COMMON_MISSING = "seit nie rein"
SMALL_LINES = 1700
BIG_LINES = 65535
BIG_WIDTH = 55
HUGE_BYTES = 68 << 20   # the largest text: 65,535 lines of about 1,090 characters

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
    """The manual's first document lines, without its header and markup."""
    path = os.path.join(repo, "documents", "manual.txt")
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    lines = lines[lines.index("---") + 1:]
    lines = [re.sub(r"~(#[0-9Ii]|[0-9A-Fa-f]{2})", "", l).rstrip() for l in lines][:SMALL_LINES]
    if len(lines) < SMALL_LINES:
        raise ValueError("%s has %d document lines, fewer than %d" % (path, len(lines), SMALL_LINES))
    # A first line that looks like "key: value" would be read as a header.
    if re.match(r"^[A-Za-z]+:", lines[0]):
        lines[0] = " " + lines[0]
    return lines, "documents/manual.txt (document lines, markup removed)"


def big_lines(count, width=BIG_WIDTH, seed=1):
    """Generated lines; the last one holds the search word and the common
    phrase, which stand nowhere else."""
    lines = german_lines(count - 1, width, seed)
    lines.append("%s %s" % (COMMON_PHRASE, SEARCH_WORD))
    return lines


def huge_lines():
    """65,535 lines (the most a document holds) that make about 68 MB."""
    return big_lines(BIG_LINES, HUGE_BYTES // BIG_LINES - 1, 3)


def write_text(path, lines):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def mkdoc_build(mkdoc, source, program):
    r = subprocess.run([mkdoc, "build", source, "-o", program], capture_output=True, text=True)
    return r.returncode == 0, (r.stderr or r.stdout).strip()


def reread_copy(program, copy):
    """A copy of a program that is read back from the disk: written, flushed
    and dropped from the page cache, so the first run reads it as any
    program file is read, not as the page cache holds a file just written."""
    shutil.copyfile(program, copy)
    shutil.copymode(program, copy)
    fd = os.open(copy, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)


def write_repeated(path, lines, times):
    """A text of `lines` written `times` times over: a huge file without
    holding its lines; the lines it starts with are `lines`' own."""
    block = ("\n".join(lines) + "\n").encode("utf-8")
    with open(path, "wb") as f:
        for _ in range(times):
            f.write(block)
    return len(block) * times
