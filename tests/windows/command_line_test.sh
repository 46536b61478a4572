#!/usr/bin/env bash
# The Windows viewer's command line under wine, with standard output
# redirected (no console needed): MANUAL.EXE, PRODUCTS.EXE, VIEWER.EXE
# given a document or a program, and a text piped into VIEWER.EXE write
# the text the host build's viewer writes to a pipe, in UTF-8 but with
# CR LF line ends, as Windows tools write text; --help and --version
# answer with 0, a usage mistake with 2 and the usage, a missing file with
# 1 and its name, VIEWER.EXE without a document with 1. A file name
# beyond ASCII is found; an endless pipe ends after 65,535 lines.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine.sh"
wine_test_start
wine_require "$WIN_BUILD_DIR"/{MANUAL,PRODUCTS,VIEWER}.EXE "$BUILD_DIR"/{manual,products,viewer,mkdoc}
wine_init || exit 1
work=$WINE_WORK
cd "$work" || exit 1

run() {  # OUT ERR PROGRAM ARG...: the exit code of the Windows program
  local out=$1 err=$2
  shift 2
  timeout "$WINE_SECONDS" wine "$@" >"$out" 2>"$err"
}
crlf() { sed 's/$/\r/'; }

"$BUILD_DIR/mkdoc" extract "$BUILD_DIR/manual" -o manual.doc || exit 1
printf 'Erste Zeile\n\tmit Tab und \xc3\xa4\xc3\xb6\xc3\xbc \xc3\x9f\n\nletzte\n' >text.txt

# name, Windows command (stdin from /dev/null unless the text is piped),
# host command
names=(MANUAL PRODUCTS DOCFILE PROGFILE PIPE TEXTFILE)
declare -A win=(
  [MANUAL]="$WIN_BUILD_DIR/MANUAL.EXE" [PRODUCTS]="$WIN_BUILD_DIR/PRODUCTS.EXE"
  [DOCFILE]="$WIN_BUILD_DIR/VIEWER.EXE manual.doc" [PROGFILE]="$WIN_BUILD_DIR/VIEWER.EXE Z:$BUILD_DIR/products"
  [PIPE]="$WIN_BUILD_DIR/VIEWER.EXE" [TEXTFILE]="$WIN_BUILD_DIR/VIEWER.EXE text.txt")
declare -A host=(
  [MANUAL]="$BUILD_DIR/manual" [PRODUCTS]="$BUILD_DIR/products"
  [DOCFILE]="$BUILD_DIR/viewer manual.doc" [PROGFILE]="$BUILD_DIR/viewer $BUILD_DIR/products"
  [PIPE]="$BUILD_DIR/viewer" [TEXTFILE]="$BUILD_DIR/viewer text.txt")
for name in "${names[@]}"; do
  input=/dev/null
  [[ $name == PIPE ]] && input=text.txt
  # shellcheck disable=SC2086
  run "$name.win" "$name.err" ${win[$name]} <"$input"
  rc=$?
  ((rc == 0)) || { fail "$name: exit code $rc: $(cat "$name.err")"; continue; }
  # shellcheck disable=SC2086
  ${host[$name]} <"$input" 2>/dev/null | crlf >"$name.want"
  [[ -s $name.want ]] || { fail "$name: the host build wrote nothing"; continue; }
  cmp -s "$name.want" "$name.win" || fail "$name: the text differs from the host build's in CR LF: $(cmp "$name.want" "$name.win")"
done

# A file name beyond ASCII reaches the program whole (UTF-16 command
# line); an endless pipe gives its first 65,535 lines, the rest unread and
# said.
printf 'Gr\xc3\xbc\xc3\x9fe\nzwei\n' >"$work/Übersicht.txt"
run out err "$WIN_BUILD_DIR/VIEWER.EXE" "Übersicht.txt" </dev/null
rc=$?
[[ $rc == 0 && $(cat out) == $'Gr\xc3\xbc\xc3\x9fe\r\nzwei\r' ]] || fail "Übersicht.txt: exit code $rc, '$(cat out err)'"
printf 'ok \xe2\x9c\x93\n' | timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/VIEWER.EXE" >out 2>err
[[ $(cat out) == "ok "$'\xc2\xbf\r' &&
  $(cat err) == 'VIEWER: standard input: 1 character that code page 437 cannot show was shown as "'$'\xc2\xbf''"'$'\r' ]] ||
  fail "a character beyond code page 437: '$(cat out)', said '$(cat err)'"
yes | timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/VIEWER.EXE" >out 2>err
rc=${PIPESTATUS[1]}
[[ $rc == 0 && $(grep -c $'^y\r$' out) == 65535 && $(wc -l <out) == 65535 ]] ||
  fail "yes | VIEWER.EXE: exit code $rc, $(wc -l <out) lines"
[[ $(cat err) == *"standard input: the viewer shows 65535 lines; the rest was not read"* ]] ||
  fail "yes | VIEWER.EXE said: '$(cat err)'"

# --help, --version, usage mistakes, a missing file, no document.
run out err "$WIN_BUILD_DIR/VIEWER.EXE" --help </dev/null
[[ $? == 0 && $(head -1 out) == "usage: VIEWER [FILE]"$'\r' ]] || fail "--help, in CR LF: $(head -1 out)"
run out err "$WIN_BUILD_DIR/MANUAL.EXE" --version </dev/null
[[ $? == 0 && $(cat out) == "MANUAL (Zirkomat toolbox) "*"License MIT"* ]] || fail "--version: $(cat out)"
for args in "--bogus" "one two"; do
  # shellcheck disable=SC2086
  run out err "$WIN_BUILD_DIR/VIEWER.EXE" $args </dev/null
  rc=$?
  [[ $rc == 2 && $(cat err) == *usage:* && ! -s out ]] || fail "VIEWER.EXE $args: exit code $rc, '$(cat err)'"
done
run out err "$WIN_BUILD_DIR/VIEWER.EXE" missing.txt </dev/null
rc=$?
[[ $rc == 1 && $(cat err) == *missing.txt* ]] || fail "a missing file: exit code $rc, '$(cat err)'"
run out err "$WIN_BUILD_DIR/VIEWER.EXE" </dev/null
rc=$?
[[ $rc == 1 && $(cat err) == *"no document is attached"* ]] || fail "no document: exit code $rc, '$(cat err)'"

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
