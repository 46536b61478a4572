#!/usr/bin/env bash
# End to end: the mkdoc program on a small source, with a stand-in viewer
# (a shell script, taken with --force since it is no viewer of ours), so
# the test needs neither tmux nor the real viewer.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
mkdoc=$BUILD_DIR/mkdoc
e2e_begin mkdoc_test "$mkdoc"
tmp=$E2E_TMP

# exits CODE COMMAND...: the command ends with that exit status.
exits() {
  local want=$1 rc
  shift
  "$@" >/dev/null 2>&1
  rc=$?
  equals "$rc" "$want"
}

# mkdoc beside a stand-in viewer, so the default viewer is found through
# /proc/self/exe.
mkdir -p "$tmp/bin" "$tmp/alone"
cp "$mkdoc" "$tmp/bin/mkdoc"
cp "$mkdoc" "$tmp/alone/mkdoc"
printf '#!/bin/sh\necho stand-in viewer\nexit 0\n' > "$tmp/bin/viewer"
chmod 755 "$tmp/bin/viewer"

# The source, with umlauts, box drawing, a TAB, escapes, a marker and
# no-break spaces (U+00A0).
printf '%s\n' 'title: Handbuch' 'file: TEST.TXT' '---' '~#IÜbersicht' '┌────────┐' \
  "│ Grüße$(printf '\t')~70x~07 │" "Preis:$(printf '\xc2\xa0')100$(printf '\xc2\xa0')DM          Ende" \
  > "$tmp/doc.txt"

# build with the default viewer, then take the document out again
check "build refuses a viewer that is none of ours" exits 1 "$tmp/bin/mkdoc" build "$tmp/doc.txt" -o "$tmp/prog"
check "build" "$tmp/bin/mkdoc" build "$tmp/doc.txt" -o "$tmp/prog" --force
check "the program is executable" test -x "$tmp/prog"
check "the program starts as the viewer" equals "$("$tmp/prog")" "stand-in viewer"
check "encode" "$mkdoc" encode "$tmp/doc.txt" -o "$tmp/doc.bin"
check "extract" "$mkdoc" extract "$tmp/prog" -o "$tmp/back.bin"
check "extract gives the encoded document back" cmp -s "$tmp/doc.bin" "$tmp/back.bin"

# text, stripped and raw, in code page 437 with CR LF
printf '\x9abersicht\r\n\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf\r\n\xb3 Gr\x81\xe1e\tx \xb3\r\nPreis:\xff100\xffDM          Ende\r\n' \
  > "$tmp/want.txt"
check "text" bash -c '"$1" text "$2" > "$3"' - "$mkdoc" "$tmp/prog" "$tmp/got.txt"
check "text of the program" cmp -s "$tmp/want.txt" "$tmp/got.txt"
printf '~#I\x9abersicht\r\n\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf\r\n\xb3 Gr\x81\xe1e\t~70x~07 \xb3\r\nPreis:\xff100\xffDM          Ende\r\n' \
  > "$tmp/want_raw.txt"
check "text --raw" bash -c '"$1" text "$2" --raw > "$3"' - "$mkdoc" "$tmp/doc.bin" "$tmp/got_raw.txt"
check "raw text of the document" cmp -s "$tmp/want_raw.txt" "$tmp/got_raw.txt"

# info
info=$("$mkdoc" info "$tmp/prog")
check "info" equals "$?" 0
for want in 'lines: 4' 'file name: "TEST.TXT"' 'attribute escapes: 2: "~07" 1, "~70" 1' 'structure: ok'; do
  check "info tells $want" contains "$info" "$want"
done

# usage mistakes exit with 2, failures with 1
check "no arguments exit with 2" exits 2 "$mkdoc"
check "an unknown command exits with 2" exits 2 "$mkdoc" frobnicate
check "attach without -o exits with 2" exits 2 "$mkdoc" attach "$tmp/doc.bin"
check "--help prints the usage" grep -q '^usage: mkdoc' <<<"$("$mkdoc" --help)"

# warnings: on standard error with file:line, and the document is written
printf 'Title: Falsch\n---\n%0300d\n' 0 > "$tmp/warn.txt"
err=$("$mkdoc" encode "$tmp/warn.txt" -o "$tmp/warn.bin" 2>&1); rc=$?
[ $rc -eq 0 ] && [ -s "$tmp/warn.bin" ] || fail "a source with warnings should be encoded (got $rc)"
[[ "$err" == *"$tmp/warn.txt:1: warning: header key \"Title\" is not in lower case"* ]] || fail "the miscased key warning (got: $err)"
[[ "$err" == *"$tmp/warn.txt:3: warning: the line is 300 columns wide"* ]] || fail "the wide line warning (got: $err)"

printf 'gut\nnicht € gut\n' > "$tmp/bad.txt"
err=$("$mkdoc" encode "$tmp/bad.txt" -o "$tmp/bad.bin" 2>&1)
check "a bad source exits with 1" equals "$?" 1
check "a bad source names file:line:column" begins "$err" "$tmp/bad.txt:2:7: error: "
check "a bad source leaves no document" test ! -e "$tmp/bad.bin"

head -c 200 "$tmp/doc.bin" > "$tmp/cut.bin"
check "attach of a cut document exits with 1" exits 1 "$mkdoc" attach "$tmp/cut.bin" -o "$tmp/cut" --viewer "$tmp/bin/viewer"
check "attach --force" "$mkdoc" attach "$tmp/cut.bin" -o "$tmp/cut" --viewer "$tmp/bin/viewer" --force

# mkdoc text streams its output: 60 lines of 20,000 runs of 256 "x" each,
# 3.6 MB stored, expand to 307 MB of text, written within 150 MB of memory.
printf 'x\n%.0s' {1..60} >"$tmp/runs.txt"
"$mkdoc" encode "$tmp/runs.txt" -o "$tmp/runs-header.bin"
run_line=$(printf '\\xff\\x00x%.0s' {1..20000})
{
  head -c 182 "$tmp/runs-header.bin"
  for _ in {1..60}; do printf "$run_line\r"; done
  printf '\r%.0s' {1..25}
} >"$tmp/runs.bin"
streamed=$( (ulimit -v 150000 && "$mkdoc" text "$tmp/runs.bin" 2>/dev/null) | wc -c)
check "mkdoc text streams 307 MB of text within 150 MB of memory" equals "$streamed" $((60 * (20000 * 256 + 2)))

err=$("$tmp/alone/mkdoc" build "$tmp/doc.txt" -o "$tmp/x" 2>&1)
check "a missing default viewer exits with 1" equals "$?" 1
check "a missing default viewer is named" contains "$err" "$tmp/alone/viewer"

e2e_finish
