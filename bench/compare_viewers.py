#!/usr/bin/env python3
"""Viewer builds side by side with less: start-up to the first full screen,
peak memory (VmHWM, RssAnon) and PgDn bytes, in an 80x25 pseudo-terminal,
every build and less interleaved in each round, so that a change to the
viewer or to how it is linked is measured against the same machine state.

  python3 bench/compare_viewers.py --mkdoc build/mkdoc NAME=VIEWER...
  python3 bench/compare_viewers.py --mkdoc build/mkdoc --runs 21 \\
      main=/tmp/main/viewer new=build/viewer

Each VIEWER (a viewer without a document) gets the 1,700-line and the
65,535-line texts attached with `mkdoc build --viewer VIEWER`. A figure is
the median over the rounds, a ratio the median of the per-round ratios to
less. Nothing here asserts on a time: the script measures and prints.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from comparison.programs import Less, Ours, Text
from comparison.session import child_env, nav_session
from comparison.texts import BIG_LINES, big_lines, small_lines, write_text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mkdoc", default="build/mkdoc", help="the mkdoc that attaches the texts")
    ap.add_argument("--runs", type=int, default=11, help="rounds after one warm-up round (default 11)")
    ap.add_argument("viewers", nargs="+", metavar="NAME=VIEWER")
    args = ap.parse_args()
    viewers = []
    for spec in args.viewers:
        name, sep, path = spec.partition("=")
        if not sep or not os.access(path, os.X_OK):
            print("compare_viewers.py: %s is no NAME=VIEWER with an executable viewer" % spec)
            return 2
        viewers.append((name, os.path.abspath(path)))
    if not shutil.which("less"):
        print("compare_viewers.py: less is not installed; nothing to compare with")
        return 1

    work = tempfile.mkdtemp(prefix="compare-viewers-")
    env = child_env()
    try:
        lines, _ = small_lines(os.path.dirname(here))
        texts, programs = [], {name: {} for name, _ in viewers}
        for k, (tname, tlines) in enumerate([("1,700 lines", lines), ("65,535 lines", big_lines(BIG_LINES))]):
            t = Text(tname, os.path.join(work, "text%d.txt" % k), tlines)
            write_text(t.path, t.lines)
            texts.append(t)
            for name, viewer in viewers:
                out = os.path.join(work, "%s%d" % (name, k))
                r = subprocess.run([args.mkdoc, "build", t.path, "-o", out, "--viewer", viewer],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    print("compare_viewers.py: mkdoc build with %s failed: %s" % (viewer, r.stderr.strip()))
                    return 1
                programs[name][tname] = out
        progs = [Ours(programs[name], name) for name, _ in viewers] + [Less()]
        res = {}
        for rnd in range(max(1, args.runs) + 1):
            for t in texts:
                for p in progs:
                    r = nav_session(p, t, work, env)
                    if rnd:
                        res.setdefault((p.name, t.name), []).append(r)
        print("%d rounds after a warm-up round, 80x25, TERM=%s; load average %s" %
              (max(1, args.runs), env["TERM"], " ".join("%.1f" % v for v in os.getloadavg())))
        print("| case | program | start-up | /less | VmHWM | /less | RssAnon | PgDn bytes | /less |")
        print("|---|---|---|---|---|---|---|---|---|")
        for t in texts:
            less = res[("less", t.name)]
            for p in progs:
                rs = res[(p.name, t.name)]

                def med(key):
                    return statistics.median(r[key] for r in rs)

                def ratio(key):
                    return statistics.median(a[key] / b[key] for a, b in zip(rs, less))

                print("| %s | %s | %.2f ms | %.2f | %d KiB | %.2f | %d KiB | %.0f | %.2f |" %
                      (t.name, p.name, med("start") * 1000, ratio("start"), med("mem"), ratio("mem"),
                       med("anon"), med("pgdn_bytes"), ratio("pgdn_bytes")))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
