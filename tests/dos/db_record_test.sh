#!/usr/bin/env bash
# The table unit's records on DOS: in dosbox, ADDRSETU.EXE makes the
# address table and DBRECORD.EXE (tests/dos/db_record.cpp) appends two
# addresses to it, closes it, reads them back from the table opened for
# reading only and writes what it read into RECORDS.TXT; db_record, the
# same source built for the host, does the same with the host's addrsetup.
# It then makes KUNDEN.DBF, a table of C, N, D and L fields, and writes
# what it puts, appends and reads back there. The two RECORDS.TXT must be
# the same bytes, and so must the two builds' ADRESSE.DBF and KUNDEN.DBF
# but for the date of the last change (header bytes 1 to 3), which is the
# day of each run.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/dosbox.sh"
dosbox_test_start
dosbox_require "$DOS_TEST_DIR/DBRECORD.EXE" "$DOS_BUILD_DIR/ADDRSETU.EXE" "$BUILD_DIR/db_record" \
  "$BUILD_DIR/addrsetup"

damaged() {  # FOLDER: a table whose version byte says it is none
  printf '\x30' >"$1/KAPUTT.DBF" && head -c 64 /dev/zero >>"$1/KAPUTT.DBF"
}

dosbox_init || exit 1
cp "$DOS_TEST_DIR/DBRECORD.EXE" "$DOS_BUILD_DIR/ADDRSETU.EXE" "$DOSBOX_DRIVE/" || exit 1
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
    append-read-only=5 close-read=0 open-device=5 open-missing=2 open-damaged=182
    create-typed=0 close-typed=0 open-typed=0 'BETRAG N 9 2' 'SEIT D 8 0' 'AKTIV L 1 0'
    $'NAME(0)=Gr\x81n' 'BETRAG(0)=-12.35' 'ANZAHL(0)=7' 'SEIT(0)=19900415' 'AKTIV(0)=T'
    $'NAME(0)=  einger\x81ckt' 'BETRAG(0)=0.01' 'ANZAHL(0)=-999' 'SEIT(0)=20000229' 'AKTIV(0)=F'
    'BETRAG(0)=99999.99' 'ANZAHL(0)=3' 'AKTIV(0)=?' $'NAME(0)=zu lang f\x81r' 'BETRAG(0)=0.50'
    'ANZAHL(0)=42' 'SEIT(0)=99991231' close-typed-read=0)
  for line in "${want[@]}"; do
    grep -qxF "$line"$'\r' "$dos/RECORDS.TXT" || fail "DOS's RECORDS.TXT lacks the line '$line'"
  done
  # Every value the typed table refuses, refused; the third record deleted.
  [[ $(grep -c '^put-wrong=189'$'\r' "$dos/RECORDS.TXT") == 6 ]] ||
    fail "DOS's RECORDS.TXT: $(grep '^put-wrong' "$dos/RECORDS.TXT" | tr -d '\r' | tr '\n' ' ')"
  flags=$(sed -n '/^open-typed/,$p' "$dos/RECORDS.TXT" | grep '^deleted=' | tr -d '\r' | tr '\n' ' ')
  [[ $flags == "deleted=0 deleted=0 deleted=1 deleted=0 " ]] || fail "DOS's KUNDEN.DBF's deletion flags: $flags"
fi
# TABLE SIZE: the builds' tables, DOS's SIZE bytes long.
same_table() {
  local table=$1 size=$2
  if [[ ! -f $dos/$table || ! -f $host/$table ]]; then
    fail "a build left no $table"
    return
  fi
  [[ $(stat -c %s "$dos/$table") -eq $size ]] || fail "DOS's $table is $(stat -c %s "$dos/$table") bytes, not $size"
  cmp -s <(head -c 1 "$dos/$table"; tail -c +5 "$dos/$table") \
    <(head -c 1 "$host/$table"; tail -c +5 "$host/$table") ||
    fail "the builds' $table differ beyond the date: $(cmp -l "$dos/$table" "$host/$table" | head -5 | tr '\n' ' ')"
}
same_table ADRESSE.DBF $((386 + 2 * 717))
# A header of 32 bytes, 5 field descriptors, the terminator; four records
# of 1 + 12 + 9 + 4 + 8 + 1 bytes; the end-of-file marker.
same_table KUNDEN.DBF $((32 + 5 * 32 + 1 + 4 * 35 + 1))

((failures == 0)) || exit 1
echo "db_record_test: the DOS build appends and reads back as the host build does"
