"""The report: figures, ratios against less and most, and the machine."""

import os
import statistics
import subprocess

from .screen import COLS, ROWS
from .session import PGDN_PRESSES
from .texts import BIG_WIDTH, SEARCH_WORD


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
    """What a comparison run measured, for the report."""

    def __init__(self, names, texts, have_most):
        self.names = names            # the programs' names, ours first
        self.texts = texts            # [small, big]
        self.have_most = have_most
        self.nav = {(n, t.name): [] for n in names for t in texts}
        self.searches = {n: [] for n in names}
        self.greps = []               # (seconds, count printed)
        self.floors = []              # seconds to spawn printf
        self.unclean = []
        self.findings = []


def table(res):
    """The table rows: figure, text, each program's median, the ratios,
    the target and the verdict."""
    names, have_most = res.names, res.have_most
    small, big = res.texts

    def series(prog, text, key):
        return [r[key] for r in res.nav[(prog, text.name)]]

    def sseries(prog, key):
        return [r[key] for r in res.searches[prog]]

    rows = []

    def verdict(ok):
        return "met" if ok else "**missed**"

    def add(figure, text_name, key_series, fmt, target_ratio, target_text, against="less"):
        vals = {n: key_series(n) for n in names}
        rs = ratios(vals["ours"], vals[against])
        cells = [fmt(med(vals[n])) if med(vals[n]) is not None else "–" for n in names]
        if not have_most:
            cells.append("not installed")
        m = statistics.median(rs) if rs else None
        ok = m is not None and m <= target_ratio
        rows.append([figure, text_name] + cells +
                    [ratio_cell(rs), target_text, verdict(ok) if target_ratio != float("inf") else "–"])

    for t in res.texts:
        add("start-up to the first full screen", t.name, lambda n: series(n, t, "start"), ms, 0.9, "≤ 0.9x less")
    for t in res.texts:
        add("start-up to the text rows (status or prompt row not yet)", t.name,
            lambda n: series(n, t, "start_text"), ms, float("inf"), "(for information)")
    for t in res.texts:
        add("PgDn: time to the new screen (median of %d presses)" % PGDN_PRESSES, t.name,
            lambda n: series(n, t, "pgdn"), ms, 1.0, "≤ 1.0x less")
        add("PgDn: bytes to the terminal (mean per press)", t.name, lambda n: series(n, t, "pgdn_bytes"),
            lambda v: "%.0f B" % v, 1.0, "≤ less's bytes")
    for t in res.texts:
        add("End: time to the last screen", t.name, lambda n: series(n, t, "end"), ms, 1.0, "≤ 1.0x less")
    for t in res.texts:
        add("End: bytes to the terminal", t.name, lambda n: series(n, t, "end_bytes"),
            lambda v: "%.0f B" % v, float("inf"), "(for information)")
    # Search: against most and against grep -c.
    s_ours = sseries("ours", "search")
    grep_t = [g[0] for g in res.greps]
    cells = [ms(med(sseries(n, "search"))) for n in names] + ([] if have_most else ["not installed"])
    rs_less = ratios(s_ours, sseries("less", "search"))
    if have_most:
        rs_most = ratios(s_ours, sseries("most", "search"))
        m = statistics.median(rs_most) if rs_most else float("inf")
        rows.append(["search from the top, word on the last line", big.name] + cells +
                    ["vs most: " + ratio_cell(rs_most) + "; vs less: " + ratio_cell(rs_less),
                     "≤ most's time", verdict(m <= 1.0)])
    else:
        rows.append(["search from the top, word on the last line", big.name] + cells +
                    ["vs less: " + ratio_cell(rs_less), "≤ most's time", "n/a (most: not installed)"])
    rs_grep = ratios(s_ours, grep_t)
    rows.append(["search: ours against `grep -c %s FILE` (grep %s)" % (SEARCH_WORD, ms(med(grep_t))), big.name,
                 ms(med(s_ours)), "–", "–",
                 "ours/grep: " + ratio_cell(rs_grep), "≤ 1.5x grep -c", verdict(median_at_most(rs_grep, 1.5))])
    rows.append(["search: bytes to the terminal", big.name] +
                ["%.0f B" % med(sseries(n, "search_bytes")) for n in names] + ([] if have_most else ["not installed"]) +
                [ratio_cell(ratios(sseries("ours", "search_bytes"), sseries("less", "search_bytes"))),
                 "(for information)", "–"])
    for t in res.texts:
        add("peak memory (VmHWM) after start-up, PgDn, End", t.name, lambda n: series(n, t, "mem"), kib, 1.0,
            "≤ 1.0x less")
    for t in res.texts:
        add("private memory (RssAnon) at quit, after End", t.name, lambda n: series(n, t, "anon"), kib,
            float("inf"), "(for information)")
    vals = {n: sseries(n, "search_mem") for n in names}
    rs = ratios(vals["ours"], vals["less"])
    rows.append(["peak memory (VmHWM) after the search", big.name] +
                [kib(med(vals[n])) for n in names] + ([] if have_most else ["not installed"]) +
                [ratio_cell(rs), "≤ 1.0x less", verdict(median_at_most(rs, 1.0))])
    return rows


def render(res, run):
    """The whole report as lines; run holds how the comparison ran: runs,
    elapsed, load_before, load_after, small_source, programs, per_run."""
    names, have_most = res.names, res.have_most
    small, big = res.texts

    def series(prog, text, key):
        return [r[key] for r in res.nav[(prog, text.name)]]

    header = ["figure", "text", "ours", "less", "most", "ours/less per run (min / median / max)",
              "target", "verdict"]
    out = []
    out.append("Whole-program comparison, %dx%d pseudo-terminal, TERM=xterm-256color, LANG=C.UTF-8" % (COLS, ROWS))
    out.append("runs: %d of each program, interleaved (ours, less%s, ours, ...), after one warm-up round; "
               "medians; %.0f s in all" % (run.runs, ", most" if have_most else "", run.elapsed))
    out.append("machine: %d CPUs, %s; 1-minute load average %.2f before, %.2f after (a busy machine "
               "spreads the figures)" % (os.cpu_count() or 0, cpu_model(), run.load_before, run.load_after))
    out.append("less: %s, run as `less FILE` with LESS, LESSOPEN, LESSCLOSE unset and LESSHISTFILE=- "
               "(its defaults: alternate screen, keypad mode, prompt with the file name)" % version_of(["less", "--version"]))
    out.append("most: %s" % (version_of(["most", "--version"]) if have_most else "not installed"))
    out.append("texts: {} ({:,} bytes): {}; {} ({:,} bytes): generated German-like lines of at most {} "
               "characters, the word \"{}\" only on the last line".format(
                   small.name, os.path.getsize(small.path), run.small_source,
                   big.name, os.path.getsize(big.path), BIG_WIDTH, SEARCH_WORD))
    out.append("ours: programs made with `mkdoc build` from the same texts ({:,} and {:,} bytes)".format(
        os.path.getsize(run.programs[small.name]), os.path.getsize(run.programs[big.name])))
    out.append("")
    out.append("| " + " | ".join(header) + " |")
    out.append("|" + "---|" * len(header))
    for r in table(res):
        out.append("| " + " | ".join(r) + " |")
    out.append("")
    for name in names:
        a = med(series(name, small, "start"))
        b = med(series(name, big, "start"))
        out.append("start-up growth from %s to %s: %s %.2fx (%s -> %s)" % (
            small.name, big.name, name, b / a, ms(a), ms(b)))
    out.append("harness floor: spawning `printf ready` until its output shows takes %s (in every start-up "
               "figure); a key's way through the pseudo-terminal and back is in every key figure" % ms(med(res.floors)))
    findings = list(res.findings)
    grep_counts = sorted(set(g[1] for g in res.greps))
    if grep_counts != ["1"]:
        findings.append("grep -c counted %s lines with the search word, not 1" % grep_counts)
    for f in findings:
        out.append("finding: " + f)
    if res.unclean:
        out.append("did not end cleanly on its quit key: " + "; ".join(sorted(set(res.unclean))))
    else:
        out.append("every run ended cleanly on its quit key (Esc for ours, q for less and most), exit code 0")
    if run.per_run:
        out.append("")
        out.append("per run (ms; bytes):")
        for t in res.texts:
            for n in names:
                for key in ("start", "pgdn", "end"):
                    out.append("  %s %s %s: %s" % (n, t.name, key, " ".join("%.2f" % (v * 1000) for v in series(n, t, key))))
                out.append("  %s %s pgdn_bytes: %s" % (n, t.name, " ".join(str(v) for v in series(n, t, "pgdn_bytes"))))
        for n in names:
            out.append("  %s search: %s" % (n, " ".join("%.2f" % (r["search"] * 1000) for r in res.searches[n])))
        out.append("  grep -c: %s" % " ".join("%.2f" % (v * 1000) for v in [g[0] for g in res.greps]))
    return out
