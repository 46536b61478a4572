#!/usr/bin/env bash
# Figures of the DOS build (make dos first): the programs' sizes and memory
# requests, MANUAL.EXE's memory block as DOS's memory control blocks show
# it while it runs, and its times in dosbox at a fixed cycle count (the
# emulated time, which the cycle count alone decides): from its start to
# its first key wait (the first screen and then the pass over the whole
# document), of a PgDn (from one key wait to the next, 20 of them), and of
# a search that finds nothing (S, the word, Enter: from the key wait before
# S to the one after the search, the typing included).
#   bash bench/dos_figures.sh [CYCLES]     (default 12000 cycles a ms)
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$root/build}
DOS_BUILD_DIR=${DOS_BUILD_DIR:-$root/build-dos}
cycles=${1:-12000}
source "$root/tests/dos/dosbox.sh"
dosbox_need
for f in "$DOS_BUILD_DIR"/{MANUAL,PRODUCTS,VIEWER}.EXE "$DOS_BUILD_DIR"/tests/{KEYDRIVE,MCBLIST}.EXE "$BUILD_DIR/dos_reference"; do
  [[ -f $f ]] || { echo "no $f (make dos)" >&2; exit 1; }
done

words() { od -An -v -tu2 -j "$2" -N "$3" "$1" | tr -s ' ' | sed 's/^ //'; }
echo "program        bytes  load module  min/max paragraphs beyond it"
for p in MANUAL PRODUCTS VIEWER; do
  f=$DOS_BUILD_DIR/$p.EXE
  read -r last pages <<<"$(words "$f" 2 4)"
  read -r header <<<"$(words "$f" 8 2)"
  read -r min max <<<"$(words "$f" 10 4)"
  printf '%-12s %7d  %11d  %d/%d\n' "$p.EXE" "$(wc -c <"$f")" $(( (pages - 1) * 512 + (last ? last : 512) - header * 16 )) "$min" "$max"
done

dosbox_init || exit 1
c=$DOSBOX_DRIVE
cp "$DOS_BUILD_DIR/MANUAL.EXE" "$DOS_BUILD_DIR"/tests/{KEYDRIVE,MCBLIST}.EXE "$c/"
mkdir "$c/FIG"
printf 'C:\\MCBLIST >C:\\INSIDE.TXT\r\n' >"$c/FIG/ZIRKOMAT.BAT"
keys="$(printf 'PgDn %.0s' {1..20}) Home S =xqzqx Enter M Escape"
echo "$keys" >"$c/script"
"$BUILD_DIR/mkdoc" extract "$BUILD_DIR/manual" -o "$c/manual.doc" || exit 1
"$BUILD_DIR/dos_reference" "$c/manual.doc" "$c/script" "$c/FIG/KEYS.BIN" "$c/ref" "$c/files" || exit 1
DOSBOX_CONF_EXTRA="[cpu]
core=normal
cycles=fixed $cycles"
dosbox_batch_line 'COPY Z:\COMMAND.COM C:\COMMAND.COM >NUL' 'SET PATH=Z:\' 'C:\MCBLIST >C:\BEFORE.TXT' 'CD \FIG' \
  'C:\KEYDRIVE KEYS.BIN SCREENS.BIN TIMES.BIN C:\MANUAL.EXE' 'CD \'
dosbox_run || exit 1
cmp -s "$c/FIG/SCREENS.BIN" "$c/ref" || echo "note: the screens differ from the simulated PC's" >&2

echo
echo "memory control blocks before, at the DOS prompt:"
tr -d '\r' <"$c/BEFORE.TXT"
echo
echo "and while MANUAL.EXE runs (from its M, through COMMAND.COM /C ZIRKOMAT):"
tr -d '\r' <"$c/INSIDE.TXT"

mapfile -t t < <(od -An -v -tu4 "$c/FIG/TIMES.BIN" | tr -s ' ' '\n' | sed '/^$/d')
awk -v cycles="$cycles" -v start="${t[0]}" -v first="${t[1]}" -v last="${t[21]}" \
  -v home="${t[22]}" -v searched="${t[23]}" 'BEGIN {
  hz = 1193182
  printf "\nat cycles=fixed %d: start to the first key wait %.1f ms; a PgDn %.2f ms (mean of 20);\n",
    cycles, (first - start) * 1000 / hz, (last - first) * 1000 / hz / 20
  printf "a search through the whole manual that finds nothing %.1f ms\n", (searched - home) * 1000 / hz
}'
