#!/usr/bin/env python3
"""Viewer builds side by side with less, in an 80x25 pseudo-terminal, every
build and less interleaved in each round, so that a change to the viewer or
to how it is linked is measured against the same machine state.

The document viewer (the bare viewer with a text attached by mkdoc):
start-up to the first full screen, peak memory (VmHWM, RssAnon) and PgDn
bytes, on the 1,700-line and the 65,535-line texts.

The pager (the bare viewer given a text file, or a pipe): start-up to the
first full screen on a 100 KB file (the 1,700 lines), a 3.6 MB file (the
65,535 lines), a 200 MB file (3.6 million lines) and a pipe that `cat`
writes the 200 MB text into (started just before the program, as a shell
pipeline starts both; the figure includes it for both programs).

  python3 bench/compare_viewers.py --mkdoc build/mkdoc NAME=VIEWER...
  python3 bench/compare_viewers.py --mkdoc build/mkdoc --runs 21 \\
      main=/tmp/main/viewer new=build/viewer

CPU and the pager's VmHWM are the processor time and the peak memory when
the first screen has come and the output has rested for 30 ms: what the
program does right after the first screen counts (the pager's reading on,
which redraws the status row until the text is in or at its limit). A figure is the median over the rounds, a ratio the median of the
per-round ratios to less (min / median / max shown). Nothing here asserts
on a time: the script measures and prints.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from comparison.programs import Less, Ours, Pager, Text
from comparison.session import StepTimeout, child_env, nav_session, start_session
from comparison.texts import BIG_LINES, big_lines, small_lines, write_repeated, write_text

HUGE_REPEATS = 55   # the 65,535 lines 55 times: 3.6 million lines, 208 MB

# The targets, as ratios to less's figure (the median of the per-round
# ratios must be at most this).
DOC_TARGETS = {"start": 0.8, "mem": 0.9, "pgdn_bytes": 1.05}
PAGER_TARGET = 1.1


def cell(rs):
    return "%.2f / %.2f / %.2f" % (min(rs), statistics.median(rs), max(rs))


def verdict(rs, limit):
    m = statistics.median(rs)
    return "met" if m <= limit else "**missed** (%.2fx)" % m


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--mkdoc", default="build/mkdoc", help="the mkdoc that attaches the texts")
    ap.add_argument("--runs", type=int, default=11, help="rounds after one warm-up round (default 11)")
    ap.add_argument("--documents-only", action="store_true", help="only the document viewer's figures")
    ap.add_argument("--pager-only", action="store_true", help="only the pager's figures")
    ap.add_argument("--without-huge", action="store_true", help="the pager without the 200 MB text")
    ap.add_argument("viewers", nargs="+", metavar="NAME=VIEWER")
    args = ap.parse_args()
    viewers = []
    for argument in args.viewers:
        name, sep, path = argument.partition("=")
        if not sep or not os.access(path, os.X_OK):
            print("compare_viewers.py: %s is no NAME=VIEWER with an executable viewer" % argument)
            return 2
        viewers.append((name, os.path.abspath(path)))
    if not shutil.which("less"):
        print("compare_viewers.py: less is not installed; nothing to compare with")
        return 1
    documents = not args.pager_only
    pager = not args.documents_only
    runs = max(1, args.runs)

    work = tempfile.mkdtemp(prefix="compare-viewers-")
    env = child_env()
    try:
        lines, _ = small_lines(os.path.dirname(here))
        texts, programs = [], {name: {} for name, _ in viewers}
        for k, (tname, tlines) in enumerate([("1,700 lines", lines), ("65,535 lines", big_lines(BIG_LINES))]):
            t = Text(tname, os.path.join(work, "text%d.txt" % k), tlines)
            write_text(t.path, t.lines)
            texts.append(t)
            for name, viewer in viewers if documents else []:
                out = os.path.join(work, "%s%d" % (name, k))
                r = subprocess.run([args.mkdoc, "build", t.path, "-o", out, "--viewer", viewer],
                                   capture_output=True, text=True)
                if r.returncode != 0:
                    print("compare_viewers.py: mkdoc build with %s failed: %s" % (viewer, r.stderr.strip()))
                    return 1
                programs[name][tname] = out
        docs = [Ours(programs[name], name) for name, _ in viewers] + [Less()] if documents else []

        # The pager's texts: the same two as files, a huge file, and the
        # huge text through a pipe.
        shown = []
        if pager:
            small, big = texts
            shown = [Text("100 KB file (%s bytes)" % format(os.path.getsize(small.path), ","), small.path,
                          small.lines),
                     Text("3.6 MB file (%s bytes)" % format(os.path.getsize(big.path), ","), big.path, big.lines)]
            if not args.without_huge:
                huge_path = os.path.join(work, "huge.txt")
                size = write_repeated(huge_path, big.lines, HUGE_REPEATS)
                shown.append(Text("200 MB file (%s lines, %s bytes)" % (format(BIG_LINES * HUGE_REPEATS, ","),
                                                                         format(size, ",")),
                                  huge_path, big.lines[:100]))
                shown.append(Text("a pipe: cat writes the 200 MB text", huge_path, big.lines[:100], piped=True))
            else:
                shown.append(Text("a pipe: cat writes the 3.6 MB text", big.path, big.lines, piped=True))
        pagers = [Pager(viewer, name) for name, viewer in viewers] + [Less()] if pager else []

        res = {}
        load_before = os.getloadavg()[0]
        t_begin = time.perf_counter()
        for rnd in range(runs + 1):
            for t in texts if documents else []:
                for p in docs:
                    r = nav_session(p, t, work, env)
                    if rnd:
                        res.setdefault(("doc", p.name, t.name), []).append(r)
            for t in shown:
                for p in pagers:
                    r = start_session(p, t, work, env, ["cat", t.path] if t.piped else None)
                    if rnd:
                        res.setdefault(("pager", p.name, t.name), []).append(r)
        elapsed = time.perf_counter() - t_begin
        print("%d rounds after a warm-up round, 80x25, TERM=%s, %.0f s in all; 1-minute load average %.1f "
              "before, %.1f after; %d CPUs" % (runs, env["TERM"], elapsed, load_before, os.getloadavg()[0],
                                               os.cpu_count()))

        def figures(kind, pname, tname):
            rs = res[(kind, pname, tname)]
            less = res[(kind, "less", tname)]

            def med(key):
                return statistics.median(r[key] for r in rs)

            def ratios(key):
                return [a[key] / b[key] for a, b in zip(rs, less)]

            return med, ratios

        if documents:
            print()
            print("The document viewer (a text attached by mkdoc); targets: start-up <= %.2fx less, VmHWM <= "
                  "%.2fx less, PgDn bytes <= %.2fx less" % (DOC_TARGETS["start"], DOC_TARGETS["mem"],
                                                              DOC_TARGETS["pgdn_bytes"]))
            print()
            print("| case | program | start-up | /less (min / median / max) | CPU | VmHWM | /less | RssAnon "
                  "| PgDn bytes | /less | verdicts: start-up, memory, PgDn bytes |")
            print("|---|---|---|---|---|---|---|---|---|---|---|")
            for t in texts:
                for p in docs:
                    med, ratios = figures("doc", p.name, t.name)
                    if p.name == "less":
                        verdicts = "–"
                    else:
                        verdicts = ", ".join(verdict(ratios(k), DOC_TARGETS[k]) for k in ("start", "mem",
                                                                                            "pgdn_bytes"))
                    print("| %s | %s | %.2f ms | %s | %.2f ms | %d KiB | %.2f | %d KiB | %.0f | %.2f | %s |" %
                          (t.name, p.name, med("start") * 1000, cell(ratios("start")), med("start_cpu") * 1000,
                           med("mem"),
                           statistics.median(ratios("mem")), med("anon"), med("pgdn_bytes"),
                           statistics.median(ratios("pgdn_bytes")), verdicts))
        if pager:
            print()
            print("The pager (the bare viewer given a file, or reading a pipe); target: start-up <= %.2fx less"
                  % PAGER_TARGET)
            print()
            print("| case | program | start-up | /less (min / median / max) | CPU | VmHWM when the output rests "
                  "| /less | verdict |")
            print("|---|---|---|---|---|---|---|---|")
            for t in shown:
                for p in pagers:
                    med, ratios = figures("pager", p.name, t.name)
                    print("| %s | %s | %.2f ms | %s | %.2f ms | %d KiB | %.2f | %s |" %
                          (t.name, p.name, med("start") * 1000, cell(ratios("start")), med("start_cpu") * 1000,
                           med("mem"),
                           statistics.median(ratios("mem")),
                           "–" if p.name == "less" else verdict(ratios("start"), PAGER_TARGET)))
        unclean = sorted({"%s on %s" % (k[1], k[2]) for k, rs in res.items() for r in rs if not r["clean_exit"]})
        if unclean:
            print("\nended uncleanly (killed, or an exit code other than 0): " + ", ".join(unclean))
        else:
            print("\nevery run ended cleanly on its quit key, exit code 0")
    except StepTimeout as e:
        print("compare_viewers.py: a step did not complete:\n%s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
