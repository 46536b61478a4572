#!/usr/bin/env bash
# The DOS programs as a user gets them. make install puts VIEWER.EXE,
# MANUAL.EXE, PRODUCTS.EXE and ADDRSETU.EXE, as the DOS build made them,
# under share/zirkomat/dos, and none of the DOS tests' programs; there the
# installed mkdoc build --dos, called from another folder without
# --viewer, finds VIEWER.EXE and makes of the manual's source the DOS
# build's MANUAL.EXE byte for byte; that MANUAL.EXE shows the manual in
# dosbox and ends with Esc (where dosbox is missing, this one check is
# left out and the test says so). make dos-dist's zip holds the four
# programs, READ.ME and LICENSE.TXT and nothing else, the texts in code
# page 437 with CR LF line ends.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
DOS_BUILD_DIR=${DOS_BUILD_DIR:-$SOURCE_DIR/build-dos}
programs=(VIEWER.EXE MANUAL.EXE PRODUCTS.EXE ADDRSETU.EXE)
for program in "${programs[@]}" tests/KEYDRIVE.EXE; do
  [[ -f $DOS_BUILD_DIR/$program ]] || pkg_fail "no $DOS_BUILD_DIR/$program (make dos)"
done
pkg_tmpdir
root=$tmp/root
if ! make -s -C "$SOURCE_DIR" install BUILD="$BUILD_DIR" DOS_BUILD="$DOS_BUILD_DIR" PREFIX=/usr DESTDIR="$root" \
     >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  pkg_fail "make install PREFIX=/usr DESTDIR=$root failed"
fi

# Just the user's programs, as the DOS build made them.
dos=$root/usr/share/zirkomat/dos
[[ $(cd "$dos" && ls | sort | tr '\n' ' ') == "ADDRSETU.EXE MANUAL.EXE PRODUCTS.EXE VIEWER.EXE " ]] ||
  pkg_fail "share/zirkomat/dos holds: $(ls "$dos" | tr '\n' ' ')"
for program in "${programs[@]}"; do
  cmp -s "$dos/$program" "$DOS_BUILD_DIR/$program" || pkg_fail "the installed $program is not the DOS build's"
done

# The installed mkdoc finds the installed VIEWER.EXE.
mkdir "$tmp/elsewhere"
(cd "$tmp/elsewhere" && PATH=/nonexistent "$root/usr/bin/mkdoc" build --dos "$SOURCE_DIR/documents/manual.txt" \
   -o MANUAL.EXE 2>"$tmp/mkdoc.err") || pkg_fail "the installed mkdoc build --dos failed: $(cat "$tmp/mkdoc.err")"
cmp -s "$tmp/elsewhere/MANUAL.EXE" "$DOS_BUILD_DIR/MANUAL.EXE" ||
  pkg_fail "the installed mkdoc build --dos makes another MANUAL.EXE than the DOS build's"
# Without the installed VIEWER.EXE it says where it looked.
mv "$dos/VIEWER.EXE" "$tmp/VIEWER.EXE"
if (cd "$tmp/elsewhere" && "$root/usr/bin/mkdoc" build --dos "$SOURCE_DIR/documents/manual.txt" -o NONE.EXE \
      2>"$tmp/mkdoc.err"); then
  pkg_fail "mkdoc build --dos without a DOS viewer succeeded"
fi
grep -qF "$root/usr/share/zirkomat/dos/VIEWER.EXE" "$tmp/mkdoc.err" ||
  pkg_fail "mkdoc build --dos without a DOS viewer says: $(cat "$tmp/mkdoc.err")"
mv "$tmp/VIEWER.EXE" "$dos/VIEWER.EXE"

# make dos-dist: the zip's entries and their bytes.
zip=$tmp/dist/zirkomat-dos.zip
make -s -C "$SOURCE_DIR" dos-dist BUILD="$BUILD_DIR" DOS_BUILD="$DOS_BUILD_DIR" DOS_DIST="$zip" >"$tmp/dist.log" 2>&1 ||
  { cat "$tmp/dist.log" >&2; pkg_fail "make dos-dist failed"; }
python3 - "$zip" "$DOS_BUILD_DIR" "$SOURCE_DIR/LICENSE" <<'PY' || pkg_fail "make dos-dist's zip is not what a DOS user needs"
import os, sys, zipfile
zip_path, dos_build, licence = sys.argv[1:]
fail = lambda m: sys.exit("dos_test: FAIL: " + m)
with zipfile.ZipFile(zip_path) as z:
    names = z.namelist()
    want = ["VIEWER.EXE", "MANUAL.EXE", "PRODUCTS.EXE", "ADDRSETU.EXE", "READ.ME", "LICENSE.TXT"]
    if sorted(names) != sorted(want):
        fail("the zip holds %s, not %s" % (names, want))
    for name in want[:4]:
        if z.read(name) != open(os.path.join(dos_build, name), "rb").read():
            fail("the zip's %s is not the DOS build's" % name)
    for name in want[4:]:
        data = z.read(name)
        lines = data.split(b"\r\n")
        if lines[-1] != b"" or any(b"\n" in l or b"\r" in l for l in lines):
            fail("%s does not end every line with CR LF" % name)
        text = data.decode("cp437").replace("\r\n", "\n")
        if name == "READ.ME":
            if "für DOS" not in text or b"f\x81r" not in data:
                fail("READ.ME is not in code page 437 (no \"für\" as 81h): %r" % data[:80])
            if any(p not in text for p in want[:4]):
                fail("READ.ME does not name every program")
        elif text != open(licence, encoding="utf-8").read():
            fail("LICENSE.TXT is not LICENSE")
PY

# MANUAL.EXE, made by the installed mkdoc, in dosbox: KEYDRIVE runs it
# with no keys (a key read then gets Esc) and records its first screen.
if ! command -v dosbox >/dev/null; then
  echo "$PKG_TEST: dosbox is not installed: MANUAL.EXE made by the installed mkdoc was not run in dosbox"
  echo "$PKG_TEST: ok"
  exit 0
fi
source "$SOURCE_DIR/tests/dos/dosbox.sh"
dosbox_init || pkg_fail "cannot set dosbox up"
trap 'rm -rf "$tmp"; _dosbox_cleanup' EXIT
cp "$tmp/elsewhere/MANUAL.EXE" "$DOS_BUILD_DIR/tests/KEYDRIVE.EXE" "$DOSBOX_DRIVE/" && : >"$DOSBOX_DRIVE/KEYS.BIN" ||
  pkg_fail "cannot fill dosbox's drive"
dosbox_batch_line 'C:\KEYDRIVE KEYS.BIN SCREENS.BIN TIMES.BIN C:\MANUAL.EXE'
dosbox_errorlevel 'C:\RC.TXT'
dosbox_run || pkg_fail "dosbox failed"
[[ $(dosbox_read RC.TXT) == 0 ]] || pkg_fail "MANUAL.EXE in dosbox: KEYDRIVE ended with $(dosbox_read RC.TXT)"
# The first record: an 8-byte header, then 25 rows of 80 cells (character,
# attribute).
screen=$(head -c $((8 + 25 * 160)) "$DOSBOX_DRIVE/SCREENS.BIN" | tail -c $((25 * 160)) |
  python3 -c 'import sys; print(sys.stdin.buffer.read()[::2].decode("cp437"))')
[[ $screen == *ZIRKOMAT*Programmier-Werkzeugkasten* ]] ||
  pkg_fail "MANUAL.EXE in dosbox shows no manual: ${screen:0:240}"
echo "$PKG_TEST: MANUAL.EXE made by the installed mkdoc ran in dosbox ($DOSBOX_MS ms)"
echo "$PKG_TEST: ok"
