#!/usr/bin/env python3
"""The table unit held against other programs' readers and writers.

Random tables of C, N, D and L fields with code page 437 text, written by
the unit (through oracle_tool), must read back exactly with dbfread and
python3-dbf (both told the code page is cp437) and with shapelib's dbfdump;
tables that python3-dbf writes and appends to must read back exactly with
the unit. Without those programs the test says so in one line and is
skipped (exit 77); `make test` as root installs them (Debian's packages
python3-dbf, python3-dbfread, shapelib).

    oracle_test.py TOOL
"""
import datetime
import decimal
import os
import random
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
NEEDED = "python3-dbf, python3-dbfread and shapelib (apt-get install python3-dbf python3-dbfread shapelib)"


def load_oracles():
    try:
        import dbf  # noqa: F401
        import dbfread  # noqa: F401
    except ImportError:
        # Debian's packages are for Debian's python3, which may not be the
        # first one on the path.
        if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath(
            "/usr/bin/python3"
        ) and not os.environ.get("ORACLE_TEST_REEXEC"):
            os.environ["ORACLE_TEST_REEXEC"] = "1"
            os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
        return None
    if shutil.which("dbfdump") is None:
        return None
    import dbf
    import dbfread

    return dbf, dbfread


# Text bytes of code page 437 that every reader takes as text: no control
# bytes, no 0x7F; 0xFF (a no-break space) is left out because readers
# strip it as blank.
TEXT_BYTES = [b for b in range(0x20, 0xFF) if b != 0x7F]


class Field:
    def __init__(self, name, typ, size, nk):
        self.name, self.typ, self.size, self.nk = name, typ, size, nk


def random_table(rng):
    fields = []
    for i in range(rng.randint(1, 20)):
        typ = rng.choice("CNDL")
        size = {"C": rng.randint(1, 254), "N": rng.randint(1, 15), "D": 8, "L": 1}[typ]
        nk = rng.randint(0, size - 2) if typ == "N" and size >= 3 else 0
        fields.append(Field("F%d" % i, typ, size, nk))
    return fields


def random_value(rng, f):
    """A value as bytes, as the unit gives it back: DbGet's form."""
    if rng.randint(0, 5) == 0:
        return b"" if f.typ != "L" else b"?"
    if f.typ == "C":
        s = bytes(rng.choice(TEXT_BYTES) for _ in range(rng.randint(1, f.size)))
        return s.rstrip(b" ")
    if f.typ == "N":
        int_width = f.size - (f.nk + 1 if f.nk else 0) - 1
        digits = str(rng.randint(0, 10 ** max(int_width, 1) - 1)) if int_width >= 1 else "0"
        text = ("-" if rng.randint(0, 1) and int_width >= 1 else "") + digits
        if f.nk:
            text += "." + "".join(rng.choice("0123456789") for _ in range(f.nk))
        if decimal.Decimal(text) == 0:
            text = text.lstrip("-")
        return text.encode()
    if f.typ == "D":
        d = datetime.date(rng.randint(1, 9999), rng.randint(1, 12), rng.randint(1, 28))
        return ("%04d%02d%02d" % (d.year, d.month, d.day)).encode()
    return rng.choice([b"T", b"F", b"?"])


def tool_write(tool, path, fields, records):
    lines = ["F %s %s %d %d" % (f.name, f.typ, f.size, f.nk) for f in fields]
    for deleted, values in records:
        lines.append("R %s %s" % ("*" if deleted else "-", " ".join("=" + v.hex() for v in values)))
    subprocess.run([tool, "write", path], input="\n".join(lines) + "\n", text=True, check=True)


def tool_read(tool, path):
    out = subprocess.run([tool, "read", path], capture_output=True, text=True, check=True).stdout
    fields, records = [], []
    for line in out.splitlines():
        parts = line.split(" ")
        if parts[0] == "F":
            fields.append(Field(parts[1], parts[2], int(parts[3]), int(parts[4])))
        elif parts[0] == "R":
            records.append((parts[1] == "*", [bytes.fromhex(p[1:]) for p in parts[2:]]))
    return fields, records


# What each reader gives for a value the unit holds as text.
def as_python(f, text):
    if f.typ == "C":
        return text.decode("cp437")
    if f.typ == "N":
        if text == b"":
            return None
        return decimal.Decimal(text.decode())
    if f.typ == "D":
        if text == b"":
            return None
        s = text.decode()
        return datetime.date(int(s[:4]), int(s[4:6]), int(s[6:]))
    return {b"T": True, b"F": False, b"?": None, b"": None}[text]


def normal(f, value):
    """A reader's value in the form of as_python."""
    if f.typ == "C":
        return (value or "").rstrip(" ")
    if f.typ == "N":
        if value is None:
            return None
        return decimal.Decimal(str(value)).quantize(decimal.Decimal(1).scaleb(-f.nk))
    return value


class Failures:
    def __init__(self):
        self.count = 0

    def check(self, ok, what):
        if not ok:
            self.count += 1
            if self.count <= 20:
                print("FAIL:", what)


def check_with_dbfread(dbfread, path, fields, records, fail):
    table = dbfread.DBF(path, encoding="cp437", char_decode_errors="strict")
    got = [(False, r) for r in table] + [(True, r) for r in table.deleted]
    want = [(d, v) for d, v in records if not d] + [(d, v) for d, v in records if d]
    fail.check(len(got) == len(want), "dbfread: %d records, not %d" % (len(got), len(want)))
    for (gd, grec), (wd, wvals) in zip(got, want):
        for f, w in zip(fields, wvals):
            g, e = normal(f, grec[f.name]), normal(f, as_python(f, w))
            fail.check(g == e, "dbfread %s %s: %r, not %r" % (path, f.name, g, e))


def check_with_python_dbf(dbf, path, fields, records, fail):
    table = dbf.Table(path, codepage="cp437")
    table.open(dbf.READ_ONLY)
    try:
        fail.check(len(table) == len(records), "python3-dbf: %d records, not %d" % (len(table), len(records)))
        for rec, (wd, wvals) in zip(table, records):
            fail.check(dbf.is_deleted(rec) == wd, "python3-dbf: deletion flag")
            for f, w in zip(fields, wvals):
                g, e = normal(f, rec[f.name.lower()]), normal(f, as_python(f, w))
                fail.check(g == e, "python3-dbf %s %s: %r, not %r" % (path, f.name, g, e))
    finally:
        table.close()


def check_with_dbfdump(path, fields, records, fail):
    out = subprocess.run(["dbfdump", "-r", "-m", path], capture_output=True, check=True).stdout
    dumped = []
    for line in out.split(b"\n"):
        if line.startswith(b"Record: "):
            dumped.append({})
        elif dumped and b": " in line:
            name, _, value = line.partition(b": ")
            dumped[-1][name.decode()] = value
    fail.check(len(dumped) == len(records), "dbfdump: %d records, not %d" % (len(dumped), len(records)))
    for got, (_, wvals) in zip(dumped, records):
        for f, w in zip(fields, wvals):
            # dbfdump shows every value without its leading blanks.
            g = got.get(f.name, b"").strip(b" ")
            fail.check(g == w.lstrip(b" "), "dbfdump %s %s: %r, not %r" % (path, f.name, g, w))


def python_dbf_writes(dbf, tool, folder, rng, fail):
    """Tables appended to by python3-dbf, read by the unit: made by
    python3-dbf in the even rounds, by the unit in the odd ones."""
    appended = 0
    for round in range(12):
        fields = random_table(rng)
        field_list = []
        for f in fields:
            if f.typ == "C":
                field_list.append("%s C(%d)" % (f.name, f.size))
            elif f.typ == "N":
                field_list.append("%s N(%d,%d)" % (f.name, f.size, f.nk))
            else:
                field_list.append("%s %s" % (f.name, f.typ))
        path = os.path.join(folder, "PY%d.DBF" % round)
        if round % 2 == 0:
            table = dbf.Table(path, "; ".join(field_list), dbf_type="db3", codepage="cp437")
        else:
            tool_write(tool, path, fields, [])
            table = dbf.Table(path, codepage="cp437")
        records = []
        table.open(dbf.READ_WRITE)
        for _ in range(rng.randint(0, 12)):
            # python3-dbf keeps a place for a sign in a number of any
            # width: a value that fills the field is drawn again.
            for _ in range(100):
                # python3-dbf drops a text's leading blanks.
                values = [random_value(rng, f) for f in fields]
                values = [v.lstrip(b" ") if f.typ == "C" else v for f, v in zip(fields, values)]
                try:
                    table.append(tuple(as_python(f, v) for f, v in zip(fields, values)))
                    break
                except dbf.DataOverflowError:
                    pass
            else:
                raise RuntimeError("no values python3-dbf takes")
            deleted = rng.randint(0, 3) == 0
            if deleted:
                dbf.delete(table[-1])
            records.append((deleted, values))
        table.close()
        appended += len(records)
        got_fields, got = tool_read(tool, path)
        fail.check(
            [(f.name, f.typ, f.size, f.nk) for f in got_fields] == [(f.name, f.typ, f.size, f.nk) for f in fields],
            "the unit reads python3-dbf's fields of %s" % path,
        )
        fail.check(len(got) == len(records), "the unit reads %d of %d records of %s" % (len(got), len(records), path))
        for (gd, gvals), (wd, wvals) in zip(got, records):
            fail.check(gd == wd, "the unit reads the deletion flag of %s" % path)
            for f, g, w in zip(fields, gvals, wvals):
                if f.typ == "N":
                    ok = normal(f, as_python(f, g)) == normal(f, as_python(f, w))
                elif f.typ == "L":
                    ok = as_python(f, g) == as_python(f, w)
                else:
                    ok = g == w
                fail.check(ok, "the unit reads %s %s of python3-dbf: %r, not %r" % (path, f.name, g, w))
    return appended


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    if not os.access(tool, os.X_OK):
        print("oracle_test: no program %s" % tool)
        return 1
    oracles = load_oracles()
    if oracles is None:
        print("table oracle tests skipped: they need " + NEEDED)
        return SKIP
    dbf, dbfread = oracles
    rng = random.Random(20240315)
    fail = Failures()
    checked = 0
    with tempfile.TemporaryDirectory(prefix="dbase_oracle_") as folder:
        for round in range(25):
            fields = random_table(rng)
            records = [
                (rng.randint(0, 3) == 0, [random_value(rng, f) for f in fields]) for _ in range(rng.randint(0, 15))
            ]
            path = os.path.join(folder, "T%d.DBF" % round)
            tool_write(tool, path, fields, records)
            check_with_dbfread(dbfread, path, fields, records, fail)
            check_with_python_dbf(dbf, path, fields, records, fail)
            check_with_dbfdump(path, fields, records, fail)
            checked += len(records)
        appended = python_dbf_writes(dbf, tool, folder, rng, fail)
    if fail.count:
        print("oracle_test: %d differences" % fail.count)
        return 1
    print("oracle_test: %d records of 25 tables read back exactly by dbfread, python3-dbf and dbfdump;"
          " %d records python3-dbf appended read back exactly by the unit" % (checked, appended))
    return 0


if __name__ == "__main__":
    sys.exit(main())
