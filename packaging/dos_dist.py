#!/usr/bin/env python3
"""make dos-dist: the zip a DOS user copies.

    dos_dist.py DOS_BUILD VERSION ZIP

ZIP holds the DOS programs of DOS_BUILD that a user runs (VIEWER.EXE,
MANUAL.EXE, PRODUCTS.EXE, ADDRSETU.EXE), none of the tests' programs;
READ.ME: packaging/dos/READ.ME with @VERSION@ filled in; and LICENSE.TXT,
the licence, which goes with every copy. The two texts are in code page
437 with CR LF line ends, as DOS shows them with TYPE. The entries lie at the
top of the zip, stored as DOS names and times (deflated, which every
usual DOS unzipper reads), in this order.
"""
import os
import sys
import time
import zipfile

PROGRAMS = ["VIEWER.EXE", "MANUAL.EXE", "PRODUCTS.EXE", "ADDRSETU.EXE"]
HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = [("READ.ME", os.path.join(HERE, "dos", "READ.ME")),
         ("LICENSE.TXT", os.path.join(HERE, "..", "LICENSE"))]


def entry(name, mtime):
    info = zipfile.ZipInfo(name, time.localtime(mtime)[:6])
    info.create_system = 0  # MS-DOS: the attribute byte below is DOS's
    info.external_attr = 0x20  # archive
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: dos_dist.py DOS_BUILD VERSION ZIP\n")
        return 2
    dos_build, version, out = argv[1:]
    missing = [p for p in PROGRAMS if not os.path.isfile(os.path.join(dos_build, p))]
    if missing:
        sys.stderr.write("make dos-dist: %s missing in %s (make dos builds them)\n"
                         % (", ".join(missing), dos_build))
        return 1
    texts = []
    for name, path in TEXTS:
        with open(path, encoding="utf-8") as f:
            text = f.read().replace("@VERSION@", version)
        try:
            texts.append((name, path, text.replace("\n", "\r\n").encode("cp437")))
        except UnicodeEncodeError as e:
            sys.stderr.write("%s: a character code page 437 lacks: %s\n" % (path, e))
            return 1
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    partial = out + ".part"
    with zipfile.ZipFile(partial, "w") as z:
        for p in PROGRAMS:
            path = os.path.join(dos_build, p)
            with open(path, "rb") as f:
                z.writestr(entry(p, os.path.getmtime(path)), f.read())
        for name, path, data in texts:
            z.writestr(entry(name, os.path.getmtime(path)), data)
    os.replace(partial, out)
    print("make dos-dist: %s (%s)" % (out, ", ".join(PROGRAMS + [t[0] for t in TEXTS])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
