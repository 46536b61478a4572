#!/usr/bin/env bash
# End to end: the mkdoc program on a small source, with a stand-in viewer
# (a shell script), so the test needs neither tmux nor the real viewer.
set -u

mkdoc="${BUILD_DIR:?BUILD_DIR is not set}/mkdoc"
if [ ! -x "$mkdoc" ]; then
  echo "mkdoc_test: $mkdoc is missing; build it first" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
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
"$tmp/bin/mkdoc" build "$tmp/doc.txt" -o "$tmp/prog" || fail "build"
[ -x "$tmp/prog" ] || fail "the program is not executable"
[ "$("$tmp/prog")" = "stand-in viewer" ] || fail "the program does not start as the viewer"
"$mkdoc" encode "$tmp/doc.txt" -o "$tmp/doc.bin" || fail "encode"
"$mkdoc" extract "$tmp/prog" -o "$tmp/back.bin" || fail "extract"
cmp -s "$tmp/doc.bin" "$tmp/back.bin" || fail "extract does not give the encoded document back"

# text, stripped and raw, in code page 437 with CR LF
printf '\x9abersicht\r\n\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf\r\n\xb3 Gr\x81\xe1e\tx \xb3\r\nPreis:\xff100\xffDM          Ende\r\n' \
  > "$tmp/want.txt"
"$mkdoc" text "$tmp/prog" > "$tmp/got.txt" || fail "text"
cmp -s "$tmp/want.txt" "$tmp/got.txt" || fail "text of the program"
printf '~#I\x9abersicht\r\n\xda\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xbf\r\n\xb3 Gr\x81\xe1e\t~70x~07 \xb3\r\nPreis:\xff100\xffDM          Ende\r\n' \
  > "$tmp/want_raw.txt"
"$mkdoc" text "$tmp/doc.bin" --raw > "$tmp/got_raw.txt" || fail "text --raw"
cmp -s "$tmp/want_raw.txt" "$tmp/got_raw.txt" || fail "raw text of the document"

# info
info=$("$mkdoc" info "$tmp/prog") || fail "info"
for want in 'lines: 4' 'file name: "TEST.TXT"' 'attribute escapes: 2: "~07" 1, "~70" 1' 'structure: ok'; do
  grep -qF "$want" <<<"$info" || fail "info lacks: $want"
done

# usage mistakes exit with 2, failures with 1
"$mkdoc" > /dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments should exit with 2"
"$mkdoc" frobnicate > /dev/null 2>&1; [ $? -eq 2 ] || fail "an unknown command should exit with 2"
"$mkdoc" attach "$tmp/doc.bin" > /dev/null 2>&1; [ $? -eq 2 ] || fail "attach without -o should exit with 2"
"$mkdoc" --help | grep -q '^usage: mkdoc' || fail "--help should print the usage"

# warnings: on standard error with file:line, and the document is written
printf 'Title: Falsch\n---\n%0300d\n' 0 > "$tmp/warn.txt"
err=$("$mkdoc" encode "$tmp/warn.txt" -o "$tmp/warn.bin" 2>&1); rc=$?
[ $rc -eq 0 ] && [ -s "$tmp/warn.bin" ] || fail "a source with warnings should be encoded (got $rc)"
[[ "$err" == *"$tmp/warn.txt:1: warning: header key \"Title\" is not in lower case"* ]] || fail "the miscased key warning (got: $err)"
[[ "$err" == *"$tmp/warn.txt:3: warning: the line is 300 columns wide"* ]] || fail "the wide line warning (got: $err)"

printf 'gut\nnicht € gut\n' > "$tmp/bad.txt"
err=$("$mkdoc" encode "$tmp/bad.txt" -o "$tmp/bad.bin" 2>&1); rc=$?
[ $rc -eq 1 ] || fail "a bad source should exit with 1 (got $rc)"
[[ "$err" == "$tmp/bad.txt:2:7: error: "* ]] || fail "a bad source should name file:line:column (got: $err)"
[ ! -e "$tmp/bad.bin" ] || fail "a bad source must leave no document"

head -c 200 "$tmp/doc.bin" > "$tmp/cut.bin"
"$mkdoc" attach "$tmp/cut.bin" -o "$tmp/cut" --viewer "$tmp/bin/viewer" 2> /dev/null; rc=$?
[ $rc -eq 1 ] || fail "attach of a cut document should exit with 1 (got $rc)"
"$mkdoc" attach "$tmp/cut.bin" -o "$tmp/cut" --viewer "$tmp/bin/viewer" --force 2> /dev/null \
  || fail "attach --force"

err=$("$tmp/alone/mkdoc" build "$tmp/doc.txt" -o "$tmp/x" 2>&1); rc=$?
[ $rc -eq 1 ] && [[ "$err" == *"$tmp/alone/viewer"* ]] || fail "a missing default viewer should be named (got: $err)"

if [ $failures -ne 0 ]; then
  echo "mkdoc_test: $failures failures" >&2
  exit 1
fi
echo "mkdoc_test: ok"
