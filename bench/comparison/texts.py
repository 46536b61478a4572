"""The texts the programs show, and our programs made from them."""

import os
import random
import re
import subprocess

SEARCH_WORD = "Schlussvermerk"
SMALL_LINES = 1700
BIG_LINES = 65535
BIG_WIDTH = 55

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
