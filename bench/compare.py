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

  python3 bench/compare.py --build build          # the full run (11 runs each)
  python3 bench/compare.py --build build --quick  # a smoke test (3 runs)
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
from comparison.session import StepTimeout, child_env, grep_time, nav_session, search_session, spawn_floor
from comparison.texts import BIG_LINES, big_lines, mkdoc_build, small_lines, write_text


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.dirname(here)
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="the build folder with mkdoc and viewer (default: build)")
    ap.add_argument("--runs", type=int, default=None, help="runs of each program (default 11, 3 with --quick)")
    ap.add_argument("--quick", action="store_true", help="fewer runs, for a smoke test")
    ap.add_argument("--without-most", action="store_true", help="leave most out even when it is installed")
    ap.add_argument("--per-run", action="store_true", help="also print every run's figures")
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
        # The texts and our programs made from them.
        try:
            lines, small_source = small_lines(repo)
        except (OSError, ValueError) as e:
            print("compare.py: no small text: %s" % e)
            return 1
        small = Text("1,700 lines", os.path.join(work, "small.txt"), lines)
        write_text(small.path, small.lines)
        big = Text("65,535 lines", os.path.join(work, "big.txt"), big_lines(BIG_LINES))
        write_text(big.path, big.lines)
        programs = {}
        for text, prog in ((small, "small"), (big, "big")):
            out = os.path.join(work, prog)
            ok, msg = mkdoc_build(mkdoc, text.path, out)
            if not ok:
                print("compare.py: mkdoc build %s failed: %s" % (text.path, msg))
                return 1
            programs[text.name] = out
        texts = [small, big]

        progs = [Ours(programs), Less()] + ([Most()] if have_most else [])
        res = Results([p.name for p in progs], texts, have_most)

        def one_round(record):
            for t in texts:
                for p in progs:
                    r = nav_session(p, t, work, env)
                    if not r["clean_exit"]:
                        res.unclean.append("%s on %s (navigation)" % (p.name, t.name))
                    if record:
                        res.nav[(p.name, t.name)].append(r)
            for p in progs:
                r = search_session(p, big, work, env)
                if not r["clean_exit"]:
                    res.unclean.append("%s on %s (search)" % (p.name, big.name))
                if record:
                    res.searches[p.name].append(r)
            g = grep_time(big.path, env)
            f = spawn_floor(work, env)
            if record:
                res.greps.append(g)
                res.floors.append(f)

        load_before = os.getloadavg()[0]
        t_begin = time.perf_counter()
        one_round(False)      # warm-up: page cache, dynamic loader; not counted
        for _ in range(runs):
            one_round(True)
        elapsed = time.perf_counter() - t_begin
        load_after = os.getloadavg()[0]

        run = types.SimpleNamespace(runs=runs, elapsed=elapsed, load_before=load_before, load_after=load_after,
                                    small_source=small_source, programs=programs, per_run=args.per_run)
        print("\n".join(render(res, run)))
        return 0
    except StepTimeout as e:
        print("compare.py: a step did not complete:\n%s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
