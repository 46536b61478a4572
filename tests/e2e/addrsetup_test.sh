#!/usr/bin/env bash
# addrsetup, the real program, in an empty directory with no standard
# input: it must end with 0, print nothing, and leave ADRESSE.DBF, 386
# bytes, an empty dBASE III table of eleven fields; a second run must leave
# that file byte for byte as it is.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD_DIR=${BUILD_DIR:-$here/../../build}
program=$BUILD_DIR/addrsetup
# While the program's own build folder is build/addrsetup, the program
# lives inside it.
if [[ -d $program ]]; then
  program=$program/addrsetup
fi

fail() {
  echo "addrsetup_test: FAIL: $*" >&2
  exit 1
}

[[ -x $program ]] || fail "no program at $program (build it first)"

work=$(mktemp -d "${TMPDIR:-/tmp}/addrsetup_test.XXXXXX") || fail "cannot make a temporary directory"
trap 'rm -rf "$work"' EXIT

# Runs the program in the work directory; sets rc and out (stdout and
# stderr together).
run() {
  out=$(cd "$work" && "$program" <&- 2>&1)
  rc=$?
}

byte_at() {  # byte_at FILE OFFSET COUNT: the bytes as lower-case hex
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

day_before=$(date +%Y-%m-%d)
run
day_after=$(date +%Y-%m-%d)
[[ $rc -eq 0 ]] || fail "first run ended with $rc, expected 0"
[[ -z $out ]] || fail "first run printed: $out"

file=$work/ADRESSE.DBF
[[ -f $file ]] || fail "no ADRESSE.DBF after the first run (directory holds: $(ls -A "$work"))"
entries=$(ls -A "$work")
[[ $entries == ADRESSE.DBF ]] || fail "the directory holds more than ADRESSE.DBF: $entries"
size=$(stat -c %s "$file")
[[ $size -eq 386 ]] || fail "ADRESSE.DBF is $size bytes, expected 386"

[[ $(byte_at "$file" 0 1) == 03 ]] || fail "version byte is $(byte_at "$file" 0 1), expected 03"
[[ $(byte_at "$file" 4 4) == 00000000 ]] || fail "record count is $(byte_at "$file" 4 4), expected 0"
[[ $(byte_at "$file" 8 2) == 8101 ]] || fail "header length bytes are $(byte_at "$file" 8 2), expected 81 01"
[[ $(byte_at "$file" 10 2) == cd02 ]] || fail "record length bytes are $(byte_at "$file" 10 2), expected cd 02"
[[ $(byte_at "$file" 384 2) == 0d1a ]] || fail "the file ends with $(byte_at "$file" 384 2), expected 0d 1a"
[[ $(byte_at "$file" 32 11) == $(printf 'ANREDE' | od -An -tx1 | tr -d ' \n')0000000000 ]] ||
  fail "the first field descriptor does not name ANREDE"

# The date bytes are those of the run's day (the day may turn during it).
want_date() {
  local y m d
  IFS=- read -r y m d <<<"$1"
  printf '%02x%02x%02x' $(( (10#$y - 1900) % 256 )) $((10#$m)) $((10#$d))
}
got=$(byte_at "$file" 1 3)
if [[ $got != $(want_date "$day_before") && $got != $(want_date "$day_after") ]]; then
  fail "date bytes are $got, expected $(want_date "$day_before")"
fi

cp "$file" "$work.first" || fail "cannot keep a copy"
trap 'rm -rf "$work" "$work.first"' EXIT

run
[[ $rc -eq 0 ]] || fail "second run ended with $rc, expected 0"
[[ -z $out ]] || fail "second run printed: $out"
cmp -s "$file" "$work.first" || fail "the second run changed ADRESSE.DBF"

echo "addrsetup_test: ok"
