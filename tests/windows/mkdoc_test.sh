#!/usr/bin/env bash
# MKDOC.EXE under wine, beside VIEWER.EXE: build makes the program the
# host's mkdoc makes from the same source and viewer, byte for byte;
# extract gives the host's encoded document back, text and text --raw the
# host's bytes, encode the host's document; a source fault names
# file:line:column with 1, a usage mistake exits 2; a failed write keeps
# the old file; on a console it leaves the console's code page as it was.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine.sh"
wine_test_start
wine_require "$WIN_BUILD_DIR"/{MKDOC,VIEWER}.EXE "$WIN_TEST_DIR/WINDRIVE.EXE" "$BUILD_DIR/mkdoc"
wine_init || exit 1
work=$WINE_WORK
cd "$work" || exit 1
cp "$WIN_BUILD_DIR"/{MKDOC,VIEWER}.EXE . || exit 1
cp "$SOURCE_DIR/documents/products.txt" src.txt || exit 1

mkdoc_win() { timeout "$WINE_SECONDS" wine MKDOC.EXE "$@" </dev/null; }
host=$BUILD_DIR/mkdoc

# Each command's output against the host's; MKDOC.EXE finds VIEWER.EXE
# beside it.
mkdoc_win build src.txt -o WIN.EXE || fail "build: exit code $?"
"$host" build src.txt --viewer VIEWER.EXE -o HOST.EXE || exit 1
cmp -s WIN.EXE HOST.EXE || fail "build: WIN.EXE differs from the host's: $(cmp WIN.EXE HOST.EXE)"
"$host" encode src.txt -o host.doc || exit 1
mkdoc_win encode src.txt -o win.doc || fail "encode: exit code $?"
cmp -s win.doc host.doc || fail "encode: the document differs from the host's"
mkdoc_win extract WIN.EXE -o back.doc || fail "extract: exit code $?"
cmp -s back.doc host.doc || fail "extract: the document differs from the encoded one"
mkdoc_win attach back.doc -o AGAIN.EXE || fail "attach: exit code $?"
cmp -s AGAIN.EXE HOST.EXE || fail "attach: AGAIN.EXE differs from the host's build"
for raw in "" --raw; do
  # shellcheck disable=SC2086
  mkdoc_win text WIN.EXE $raw >win.txt 2>/dev/null || fail "text $raw: exit code $?"
  # shellcheck disable=SC2086
  "$host" text HOST.EXE $raw >host.txt
  [[ -s host.txt ]] && cmp -s win.txt host.txt || fail "text $raw: differs from the host's: $(cmp win.txt host.txt)"
done

# Faults.
printf 'title: T\n---\nfine\nbad \xe2\x82\xac here\n' >bad.txt
mkdoc_win encode bad.txt -o bad.doc 2>err.txt
rc=$?
[[ $rc == 1 && $(cat err.txt) == *"bad.txt:4:5:"* && ! -e bad.doc ]] ||
  fail "a bad source: exit code $rc, '$(cat err.txt)'"
mkdoc_win frob 2>err.txt
rc=$?
[[ $rc == 2 && $(cat err.txt) == *usage:* ]] || fail "an unknown command: exit code $rc"
printf 'old' >KEEP.DOC && chmod 444 KEEP.DOC
mkdoc_win encode src.txt -o KEEP.DOC 2>err.txt
rc=$?
[[ $rc == 1 && $(cat KEEP.DOC) == old ]] || fail "a read-only output: exit code $rc, it holds '$(head -c 20 KEEP.DOC)'"
left=$(ls | grep -c mkdoc-)
[[ $left == 0 ]] || fail "a failed write left $left temporary files"

# On a console MKDOC.EXE writes UTF-8 and gives the console its code
# page back at the end (WINDRIVE checks it, with no keys to type).
: >NOKEYS.BIN
wine_console 25 "$work" wine "$WIN_TEST_DIR/WINDRIVE.EXE" NOKEYS.BIN SCREENS.BIN "Z:$work/MKDOC.EXE" --help ||
  fail "MKDOC.EXE --help on a console: WINDRIVE ended with $? (the console not restored?)"

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
