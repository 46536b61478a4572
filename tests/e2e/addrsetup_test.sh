#!/usr/bin/env bash
# addrsetup, the real program, in an empty directory with no standard
# input: it must end with 0, print nothing, and leave ADRESSE.DBF, 386
# bytes, an empty dBASE III table of eleven fields; a second run must leave
# that file byte for byte as it is.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
program=$BUILD_DIR/addrsetup
e2e_begin addrsetup_test "$program"
work=$E2E_TMP/work
mkdir "$work"

# Runs the program in the work directory; sets rc and out (stdout and
# stderr together).
run() {
  out=$(cd "$work" && "$program" <&- 2>&1)
  rc=$?
}

byte_at() {  # byte_at FILE OFFSET COUNT: the bytes as lower-case hex
  od -An -v -tx1 -j "$2" -N "$3" "$1" | tr -d ' \n'
}

# The date bytes of a day given as YYYY-MM-DD.
date_bytes() {
  local y m d
  IFS=- read -r y m d <<<"$1"
  printf '%02x%02x%02x' $(( (10#$y - 1900) % 256 )) $((10#$m)) $((10#$d))
}

# The date bytes are those of the run's day (the day may turn during it).
on_the_run_day() {
  [ "$1" = "$(date_bytes "$day_before")" ] || [ "$1" = "$(date_bytes "$day_after")" ] ||
    { echo "  date bytes $1, expected $(date_bytes "$day_before")" >&2; return 1; }
}

day_before=$(date +%Y-%m-%d)
run
day_after=$(date +%Y-%m-%d)
check "the first run ends with 0" equals "$rc" 0
check "the first run prints nothing" equals "$out" ""

file=$work/ADRESSE.DBF
check "the folder holds ADRESSE.DBF and nothing else" equals "$(ls -A "$work")" ADRESSE.DBF
check "ADRESSE.DBF is 386 bytes" equals "$(stat -c %s "$file")" 386
check "version byte 03" equals "$(byte_at "$file" 0 1)" 03
check "record count 0" equals "$(byte_at "$file" 4 4)" 00000000
check "header length 385" equals "$(byte_at "$file" 8 2)" 8101
check "record length 717" equals "$(byte_at "$file" 10 2)" cd02
check "the file ends with CR and the end-of-file byte" equals "$(byte_at "$file" 384 2)" 0d1a
check "the first field descriptor names ANREDE" equals "$(byte_at "$file" 32 11)" \
  "$(printf 'ANREDE' | od -An -tx1 | tr -d ' \n')0000000000"
check "the date bytes are the run's day" on_the_run_day "$(byte_at "$file" 1 3)"

cp "$file" "$E2E_TMP/first"
run
check "the second run ends with 0" equals "$rc" 0
check "the second run prints nothing" equals "$out" ""
check "the second run leaves ADRESSE.DBF as it was" cmp -s "$file" "$E2E_TMP/first"

e2e_finish
