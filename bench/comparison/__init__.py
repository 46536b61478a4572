"""The whole-program comparison of our viewer with less and most in a
pseudo-terminal: the screen emulator that judges every step, the session on
a pseudo-terminal, what each program shows, the texts, and the report.
bench/compare.py runs it."""
