#!/usr/bin/env bash
# ADDRSETUP.EXE under wine, each case in a folder of its own: a new
# ADRESSE.DBF is the host build's table for the same date (addrsetup_dated,
# the date read from the table's header) byte for byte, 386 bytes; a file
# of that name in any letter case, a read-only one and a folder of that
# name are left alone; --help, --version and a stray argument answer as on
# POSIX.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine.sh"
wine_test_start
wine_require "$WIN_BUILD_DIR/ADDRSETUP.EXE" "$BUILD_DIR/addrsetup_dated"
wine_init || exit 1
work=$WINE_WORK
keep=$(printf 'keep me\r\n\x1a')

cases=(NOFILE LOWER MIXED RDONLY DIR)
mkdir "$work"/{NOFILE,LOWER,MIXED,RDONLY,DIR,REF} || exit 1
printf '%s' "$keep" >"$work/LOWER/adresse.dbf"
printf '%s' "$keep" >"$work/MIXED/Adresse.Dbf"
printf '%s' "$keep" >"$work/RDONLY/ADRESSE.DBF" && chmod 444 "$work/RDONLY/ADRESSE.DBF"
mkdir "$work/DIR/ADRESSE.DBF"

before=$(date +%Y-%m-%d)
for name in "${cases[@]}"; do
  (cd "$work/$name" && timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/ADDRSETUP.EXE" >OUT.TXT 2>&1 </dev/null)
  rc=$?
  ((rc == 0)) || fail "$name: exit code $rc, expected 0"
  [[ -s $work/$name/OUT.TXT ]] && fail "$name: it printed: $(cat "$work/$name/OUT.TXT")"
done

# The new table: the host build's for the date in its header.
t=$work/NOFILE/ADRESSE.DBF
if [[ -f $t ]]; then
  read -r yy mm dd < <(od -An -tu1 -j1 -N3 "$t")
  date=$(printf '%04d-%02d-%02d' $((1900 + yy)) "$mm" "$dd")
  (cd "$work/REF" && "$BUILD_DIR/addrsetup_dated" "$date") || fail "addrsetup_dated $date failed"
  [[ $(wc -c <"$t") == 386 ]] || fail "NOFILE: ADRESSE.DBF has $(wc -c <"$t") bytes, not 386"
  cmp -s "$t" "$work/REF/ADRESSE.DBF" ||
    fail "NOFILE: ADRESSE.DBF differs from the host build's for $date: $(cmp "$t" "$work/REF/ADRESSE.DBF")"
  [[ $date == "$before" || $date == $(date +%Y-%m-%d) ]] || fail "NOFILE: the table's date $date is not today's"
else
  fail "NOFILE: no ADRESSE.DBF"
fi
for f in LOWER/adresse.dbf MIXED/Adresse.Dbf RDONLY/ADRESSE.DBF; do
  [[ $(cat "$work/$f") == "$keep" ]] || fail "$f was not left alone"
  [[ $(ls "$work/${f%%/*}" | wc -l) == 2 ]] || fail "${f%%/*}: another file was made: $(ls "$work/${f%%/*}")"
done
[[ -d $work/DIR/ADRESSE.DBF ]] || fail "DIR: the folder ADRESSE.DBF is gone"

# The command line.
out=$(timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/ADDRSETUP.EXE" --version 2>&1 </dev/null)
[[ $? == 0 && $out == "addrsetup (Zirkomat toolbox) "*"License MIT"* ]] || fail "--version: '$out'"
out=$(timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/ADDRSETUP.EXE" --help 2>&1 </dev/null)
[[ $? == 0 && $out == *ADRESSE.DBF* ]] || fail "--help: '$out'"
out=$(cd "$work/REF" && timeout "$WINE_SECONDS" wine "$WIN_BUILD_DIR/ADDRSETUP.EXE" extra 2>&1 </dev/null)
[[ $? == 2 && $out == *usage:* ]] || fail "a stray argument: '$out'"

((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
