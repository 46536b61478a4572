#!/usr/bin/env python3
"""Whole-program benchmark: our self-displaying viewer against the pager less
(and most, when it is installed), in an 80x25 pseudo-terminal.

Every figure is taken from the outside, the way a user sees it: the harness
starts the program on a pseudo-terminal, sends keys, and follows the bytes
the program writes with a small screen emulator. A step is complete at the
moment the emulated screen shows exactly the rows that step must show (the
last row drawn by all three programs is their status or prompt row, so this
is the moment the new screen is whole). The time of a step is from just
before the key is written (for start-up: just before fork) to the read of
the output chunk that completed the screen.

Only the Python standard library is used. Nothing here asserts on a time:
the script measures and prints. The parts live in the package comparison/
beside this script (screen emulator, pseudo-terminal session, programs,
texts, report).

  python3 bench/compare.py --build build          # the full run (11 rounds)
  python3 bench/compare.py --build build --quick  # a smoke test (3 rounds)
"""

import argparse
import os
import shutil
import sys
import tempfile
import time
import types

from comparison.programs import Less, Most, Ours, Text
from comparison.report import Results, render
from comparison.session import (StepTimeout, burst_session, child_env, grep_time, head_time, nav_session,
                                search_session, spawn_floor)
from comparison.texts import (BIG_LINES, COMMON_MISSING, COMMON_PHRASE, SEARCH_WORD, big_lines, huge_lines,
                              mkdoc_build, reread_copy, small_lines, write_text)

BURST_PRESSES = 100
WIDE_ROWS, WIDE_COLS = 100, 300

# The searches, each from the top of the 65,535-line text: (key, what,
# search string, whether it fails).
SEARCHES = [
    ("rare", "a rare word, on the last line", SEARCH_WORD, False),
    ("phrase", "59 characters of common bytes, on the last line", COMMON_PHRASE, False),
    ("missing", "common bytes that stand nowhere: the search fails", COMMON_MISSING, True),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="the build folder with mkdoc and viewer (default: build)")
    ap.add_argument("--runs", type=int, default=None, help="rounds (default 11, 3 with --quick)")
    ap.add_argument("--quick", action="store_true", help="fewer rounds and no 68 MB text, for a smoke test")
    ap.add_argument("--without-most", action="store_true", help="leave most out even when it is installed")
    ap.add_argument("--per-run", action="store_true", help="also print every round's figures")
    args = ap.parse_args()
    runs = args.runs if args.runs else (3 if args.quick else 11)
    runs = max(1, runs)

    build = args.build
    if not os.path.isabs(build) and not os.path.isdir(build):
        build = os.path.join(repo, build)
    build = os.path.abspath(build)
    mkdoc = os.path.join(build, "mkdoc")
    if not os.access(mkdoc, os.X_OK):
        print("compare.py: no %s; build first (cmake --build %s)" % (mkdoc, build))
        return 1
    if not shutil.which("less"):
        print("compare.py: less is not installed; nothing to compare with")
        return 1
    have_most = shutil.which("most") is not None and not args.without_most

    work = tempfile.mkdtemp(prefix="viewer-compare-")
    env = child_env()
    try:
        # The texts, and our programs made from them: each freshly built,
        # and a copy read back from the disk.
        try:
            lines, small_source = small_lines(repo)
        except (OSError, ValueError) as e:
            print("compare.py: no small text: %s" % e)
            return 1
        specs = [("100 lines", big_lines(100, seed=4)),
                 ("1,700 lines", lines),
                 ("10,000 lines", big_lines(10000, seed=5)),
                 ("10,000 lines of 200 characters", big_lines(10000, 200, seed=2)),
                 ("65,535 lines", big_lines(BIG_LINES))]
        if not args.quick:
            specs.append(("68 MB", huge_lines()))
        texts, fresh, reread = [], {}, {}
        for k, (name, text_lines) in enumerate(specs):
            t = Text(name, os.path.join(work, "text%d.txt" % k), text_lines)
            write_text(t.path, t.lines)
            out = os.path.join(work, "prog%d" % k)
            ok, msg = mkdoc_build(mkdoc, t.path, out)
            if not ok:
                print("compare.py: mkdoc build %s failed: %s" % (t.path, msg))
                return 1
            fresh[name] = out
            reread_copy(out, out + ".reread")
            reread[name] = out + ".reread"
            texts.append(t)
        big = next(t for t in texts if t.name == "65,535 lines")

        progs = [Ours(fresh), Ours(reread, "ours re-read"), Less()] + ([Most()] if have_most else [])
        wide = [Ours(fresh, rows=WIDE_ROWS, cols=WIDE_COLS), Ours(reread, "ours re-read", WIDE_ROWS, WIDE_COLS),
                Less(WIDE_ROWS, WIDE_COLS)] + ([Most(WIDE_ROWS, WIDE_COLS)] if have_most else [])
        wide_case = "65,535 lines at %dx%d" % (WIDE_COLS, WIDE_ROWS)
        res = Results([p.name for p in progs], texts, have_most)

        def note(r, p, what):
            if not r["clean_exit"]:
                res.unclean.append("%s on %s" % (p.name, what))

        def one_round(record):
            for t in texts:
                for p in progs:
                    r = nav_session(p, t, work, env)
                    note(r, p, t.name)
                    if record:
                        res.nav[(p.name, t.name)].append(r)
            for p in wide:
                r = nav_session(p, big, work, env)
                note(r, p, wide_case)
                if record:
                    res.nav.setdefault((p.name, wide_case), []).append(r)
            for p in progs:
                r = burst_session(p, big, work, env, BURST_PRESSES)
                note(r, p, "%d PgDn" % BURST_PRESSES)
                if record:
                    res.bursts[p.name].append(r)
            for key, _, word, fails in SEARCHES:
                for p in progs:
                    r = search_session(p, big, work, env, word, fails)
                    note(r, p, "search " + key)
                    if record:
                        res.search(p.name, key).append(r)
                g = grep_time(big.path, env, word)
                if record:
                    res.greps.setdefault(key, []).append(g)
            for t in texts:
                h = head_time(t, work, env)
                if record:
                    res.heads[t.name].append(h)
            f = spawn_floor(work, env)
            if record:
                res.floors.append(f)

        load_before = os.getloadavg()[0]
        t_begin = time.perf_counter()
        one_round(False)      # warm-up: page cache, dynamic loader; not counted
        for _ in range(runs):
            one_round(True)
        elapsed = time.perf_counter() - t_begin
        load_after = os.getloadavg()[0]

        run = types.SimpleNamespace(runs=runs, elapsed=elapsed, load_before=load_before, load_after=load_after,
                                    small_source=small_source, programs=fresh, per_run=args.per_run,
                                    searches=SEARCHES, burst=BURST_PRESSES, wide_case=wide_case, big=big)
        print("\n".join(render(res, run)))
        return 0
    except StepTimeout as e:
        print("compare.py: a step did not complete:\n%s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
