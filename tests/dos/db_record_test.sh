#!/usr/bin/env bash
# The table unit's records on DOS: in dosbox, ADDRSETU.EXE makes the
# address table and DBRECORD.EXE (tests/dos/db_record.cpp) appends two
# addresses to it, closes it, reads them back from the table opened for
# reading only and writes what it read into RECORDS.TXT; db_record, the
# same source built for the host, does the same with the host's addrsetup.
# The two RECORDS.TXT must be the same bytes, and so must the two tables
# but for the date of the last change (header bytes 1 to 3), which is the
# day of each run.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/dosbox.sh"
dosbox_test_start
dosbox_require "$DOS_BUILD_DIR/DBRECORD.EXE" "$DOS_BUILD_DIR/ADDRSETU.EXE" "$BUILD_DIR/db_record" \
  "$BUILD_DIR/addrsetup"

damaged() {  # FOLDER: a table whose version byte says it is none
  printf '\x30' >"$1/KAPUTT.DBF" && head -c 64 /dev/zero >>"$1/KAPUTT.DBF"
}

dosbox_init || exit 1
cp "$DOS_BUILD_DIR/DBRECORD.EXE" "$DOS_BUILD_DIR/ADDRSETU.EXE" "$DOSBOX_DRIVE/" || exit 1
mkdir "$DOSBOX_DRIVE/R" && damaged "$DOSBOX_DRIVE/R" || exit 1
dosbox_batch_line 'CD \R' 'C:\ADDRSETU' 'C:\DBRECORD >C:\R.OUT'
dosbox_errorlevel 'C:\R.RC'
dosbox_batch_line 'CD \'
dosbox_run || exit 1

host=$(mktemp -d "${TMPDIR:-/tmp}/db_record_test.XXXXXX") || exit 1
trap 'rm -rf "$host"; _dosbox_cleanup' EXIT
damaged "$host" || exit 1
(cd "$host" && "$BUILD_DIR/addrsetup" && "$BUILD_DIR/db_record") || fail "the host build ended with $?"

rc=$(dosbox_read R.RC)
[[ $rc == 0 ]] || fail "DBRECORD.EXE left ERRORLEVEL $rc, expected 0"
[[ ! -s $DOSBOX_DRIVE/R.OUT ]] || fail "DBRECORD.EXE printed '$(dosbox_read R.OUT)'"
dos=$DOSBOX_DRIVE/R
if [[ ! -f $dos/RECORDS.TXT || ! -f $host/RECORDS.TXT ]]; then
  fail "a build wrote no RECORDS.TXT"
else
  cmp -s "$dos/RECORDS.TXT" "$host/RECORDS.TXT" || {
    fail "the builds read back differently (host, then DOS):"
    diff <(tr -d '\r' <"$host/RECORDS.TXT") <(tr -d '\r' <"$dos/RECORDS.TXT") >&2
  }
  # What both must have read: two records, the second one deleted, the
  # values in code page 437, a postcode cut to its 5, and each failure's
  # code.
  want=(open-write=0 append-1=0 append-2=0 delete-2=0 put-bad-field=188 close=0 open-read=0
    fields=11 records=2 $'NAME(0)=M\x81ller' $'STRASSE(0)=Hauptstra\xe1e 7' deleted=1
    'PLZ(0)=A-101' 'MEMO2(0)=  eingezogen 2024' 'FAX(0)=' read-behind=187
    append-read-only=5 close-read=0 open-device=5 open-missing=2 open-damaged=182)
  for line in "${want[@]}"; do
    grep -qxF "$line"$'\r' "$dos/RECORDS.TXT" || fail "DOS's RECORDS.TXT lacks the line '$line'"
  done
fi
if [[ ! -f $dos/ADRESSE.DBF || ! -f $host/ADRESSE.DBF ]]; then
  fail "a build left no ADRESSE.DBF"
else
  size=$(stat -c %s "$dos/ADRESSE.DBF")
  [[ $size -eq $((386 + 2 * 717)) ]] || fail "DOS's ADRESSE.DBF is $size bytes, not 386 + 2 * 717"
  cmp -s <(head -c 1 "$dos/ADRESSE.DBF"; tail -c +5 "$dos/ADRESSE.DBF") \
    <(head -c 1 "$host/ADRESSE.DBF"; tail -c +5 "$host/ADRESSE.DBF") ||
    fail "the builds' ADRESSE.DBF differ beyond the date: $(cmp -l "$dos/ADRESSE.DBF" "$host/ADRESSE.DBF" | head -5 | tr '\n' ' ')"
fi

((failures == 0)) || exit 1
echo "db_record_test: the DOS build appends and reads back as the host build does"
