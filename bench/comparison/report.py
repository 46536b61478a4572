"""The report: figures, ratios against less and most, and the machine."""

import os
import statistics
import subprocess

from .screen import COLS, ROWS
from .texts import BIG_WIDTH


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def version_of(cmd):
    try:
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=5)
        out = [l.strip() for l in (r.stdout + r.stderr).splitlines() if l.strip()]
        return out[0] if out else "?"
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def ms(x):
    return "–" if x is None else "%.2f ms" % (x * 1000)


def kib(x):
    if x is None:
        return "–"
    return "%.1f MiB" % (x / 1024) if x >= 1024 else "%d KiB" % x


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def ratios(a, b):
    return [x / y for x, y in zip(a, b) if x is not None and y]


def median_at_most(rs, limit):
    return bool(rs) and statistics.median(rs) <= limit


def ratio_cell(rs):
    if not rs:
        return "–"
    return "%.2f / %.2f / %.2f" % (min(rs), statistics.median(rs), max(rs))


class Results:
    """What a comparison run measured, for the report: per program and
    case, one dict of figures per round."""

    def __init__(self, names, texts, have_most):
        self.names = names            # the programs' names, ours first
        self.texts = texts            # smallest to largest
        self.have_most = have_most
        self.nav = {(n, t.name): [] for n in names for t in texts}
        self.bursts = {n: [] for n in names}
        self.searches = {}            # (name, search key) -> rounds
        self.greps = {}               # search key -> (seconds, count printed) per round
        self.heads = {t.name: [] for t in texts}
        self.floors = []              # seconds to spawn printf
        self.unclean = []
        self.findings = []

    def search(self, name, key):
        return self.searches.setdefault((name, key), [])


HEADER = ["figure", "case", "ours", "ours re-read", "less", "most", "ours/less per round (min / median / max)",
          "target", "verdict"]


def table(res, run):
    """The table rows: figure, case, each program's median, the ratios of
    ours (freshly built) per round, the target and the verdict."""
    names, have_most = res.names, res.have_most
    rows = []

    def verdict(rs, limit):
        if limit is None:
            return "–"
        if not rs:
            return "n/a"
        return "met" if statistics.median(rs) <= limit else "**missed** (%.2fx)" % statistics.median(rs)

    def cells(series, fmt):
        out = []
        for n in ("ours", "ours re-read", "less", "most"):
            if n not in names:
                out.append("not installed" if n == "most" else "–")
            else:
                out.append(fmt(med(series(n))))
        return out

    def add(figure, case, series, fmt, against, limit, target, ours="ours"):
        rs = ratios(series(ours), series(against)) if against in names else []
        label = "" if against == "less" else "vs %s: " % against
        rows.append([figure, case] + cells(series, fmt) + [label + ratio_cell(rs), target, verdict(rs, limit)])

    def nav(case, key):
        return lambda n: [r[key] for r in res.nav.get((n, case), [])]

    def count(v):
        return "–" if v is None else "%.0f B" % v

    cases = [t.name for t in res.texts]
    for c in cases:
        add("start-up to the first full screen", c, nav(c, "start"), ms, "less", 0.8, "≤ 0.8x less")
    for c in cases:
        heads = [h for h in res.heads.get(c, []) if h is not None]
        rs = ratios(nav(c, "start")("ours"), res.heads.get(c, []))
        rows.append(["start-up against `head -n 24` (head: %s)" % ms(med(heads)), c,
                     ms(med(nav(c, "start")("ours"))), "–", "–", "–", "ours/head: " + ratio_cell(rs),
                     "≤ 1.1x head", verdict(rs, 1.1)])
    for c in cases + [run.wide_case]:
        add("PgDn: time to the new screen (median of the presses)", c, nav(c, "pgdn"), ms, "less", 0.9,
            "≤ 0.9x less")
    for c in cases + [run.wide_case]:
        add("PgDn: bytes to the terminal (mean per press)", c, nav(c, "pgdn_bytes"), count, "less", 1.0,
            "≤ less's bytes")
    burst = lambda key: (lambda n: [r[key] for r in res.bursts.get(n, [])])
    big = run.big.name
    add("%d PgDn in one write: time to the last screen" % run.burst, big, burst("burst"), ms, "less", None,
        "(for information)")
    add("%d PgDn in one write: bytes to the terminal" % run.burst, big, burst("burst_bytes"), count, "most", 1.0,
        "≤ most's bytes")
    for c in cases:
        add("End: time to the last screen", c, nav(c, "end"), ms, "less", None, "no worse than before")
    for key, what, word, _ in run.searches:
        series = lambda n, key=key: [r["search"] for r in res.search(n, key)]
        add("search: %s (\"%s\")" % (what, word), big, series, ms, "most", 0.5, "≤ 0.5x most")
        greps = [g[0] for g in res.greps.get(key, [])]
        rs = ratios(series("ours"), greps)
        rows.append(["search against `grep -c` for the same string (grep: %s)" % ms(med(greps)), big,
                     ms(med(series("ours"))), ms(med(series("ours re-read"))), "–", "–",
                     "ours/grep: " + ratio_cell(rs), "≤ 1.5x grep -c", verdict(rs, 1.5)])
    for c in cases:
        add("peak memory (VmHWM) after start-up, PgDn, End", c, nav(c, "mem"), kib, "less", 0.9, "≤ 0.9x less")
        add("peak memory (VmHWM), the program re-read", c, nav(c, "mem"), kib, "less", 0.9, "≤ 0.9x less",
            ours="ours re-read")
    for c in cases:
        add("private memory (RssAnon) at quit, after End", c, nav(c, "anon"), kib, "less", None,
            "(for information)")
    vals = lambda n: [r["search_mem"] for r in res.search(n, "rare")]
    add("peak memory (VmHWM) after the search", big, vals, kib, "less", 0.9, "≤ 0.9x less")
    return rows


def render(res, run):
    """The whole report as lines; run holds how the comparison ran."""
    names, have_most = res.names, res.have_most
    out = []
    out.append("Whole-program comparison in a pseudo-terminal, %dx%d unless the case says otherwise, "
               "TERM=xterm-256color, LANG=C.UTF-8" % (COLS, ROWS))
    out.append("method: %d rounds after one warm-up round; each round runs every case with every program in turn "
               "(ours, ours re-read, less%s, then the next case), so the programs meet the same machine state; "
               "a figure is the median over the rounds, a ratio the median of the per-round ratios (min / "
               "median / max shown); %.0f s in all" % (run.runs, ", most" if have_most else "", run.elapsed))
    out.append("machine: %d CPUs, %s; 1-minute load average %.2f before, %.2f after (a busy machine "
               "spreads the figures)" % (os.cpu_count() or 0, cpu_model(), run.load_before, run.load_after))
    out.append("less: %s, run as `less FILE` (`less -S FILE` on a text wider than the screen) with LESS, "
               "LESSOPEN, LESSCLOSE unset and LESSHISTFILE=-" % version_of(["less", "--version"]))
    out.append("most: %s" % (version_of(["most", "--version"]) if have_most else "not installed"))
    sizes = ", ".join("{} ({:,} bytes)".format(t.name, os.path.getsize(t.path)) for t in res.texts)
    out.append("texts: %s; %s, the others generated German-like lines (the 65,535-line text of at most %d "
               "characters), the searched strings only on the last line" % (sizes, run.small_source, BIG_WIDTH))
    out.append("ours: programs made with `mkdoc build` from the same texts; \"ours\" runs the program as "
               "mkdoc wrote it (in the page cache as written), \"ours re-read\" a copy flushed and dropped "
               "from the page cache before the warm-up, so it is read back from the disk")
    out.append("")
    out.append("| " + " | ".join(HEADER) + " |")
    out.append("|" + "---|" * len(HEADER))
    for r in table(res, run):
        out.append("| " + " | ".join(r) + " |")
    out.append("")
    first, last = res.texts[0], res.texts[-1]
    for name in names:
        a = med([r["start"] for r in res.nav[(name, first.name)]])
        b = med([r["start"] for r in res.nav[(name, last.name)]])
        if a and b:
            out.append("start-up growth from %s to %s: %s %.2fx (%s -> %s)" % (
                first.name, last.name, name, b / a, ms(a), ms(b)))
    out.append("harness floor: spawning `printf ready` until its output shows takes %s (in every start-up "
               "figure); a key's way through the pseudo-terminal and back is in every key figure" % ms(med(res.floors)))
    findings = list(res.findings)
    for key, _, word, fails in run.searches:
        counts = sorted(set(g[1] for g in res.greps.get(key, [])))
        if counts != (["0"] if fails else ["1"]):
            findings.append("grep -c counted %s lines with \"%s\", not %s" % (counts, word, "0" if fails else "1"))
    for f in findings:
        out.append("finding: " + f)
    if res.unclean:
        out.append("did not end cleanly on its quit key: " + "; ".join(sorted(set(res.unclean))))
    else:
        out.append("every run ended cleanly on its quit key (Esc for ours, q for less and most), exit code 0")
    if run.per_run:
        out.append("")
        out.append("per round (ms; bytes):")
        for (n, case), rounds in sorted(res.nav.items()):
            for key in ("start", "pgdn", "end"):
                out.append("  %s %s %s: %s" % (n, case, key, " ".join("%.2f" % (r[key] * 1000) for r in rounds)))
        for (n, key), rounds in sorted(res.searches.items()):
            out.append("  %s search %s: %s" % (n, key, " ".join("%.2f" % (r["search"] * 1000) for r in rounds)))
    return out
