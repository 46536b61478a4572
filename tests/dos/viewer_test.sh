#!/usr/bin/env bash
# MANUAL.EXE, PRODUCTS.EXE and a generated document of more than 64 KB
# and 256 lines as DOS programs in dosbox, against the host build's viewer
# on the simulated PC. Each case of the table below is a document and a
# key script: KEYDRIVE runs the DOS program with the script as its BIOS
# keyboard and records the screen and cursor at each key wait and at the
# end (exit code, blinking, border); dos_reference records the same on the
# simulated PC with the host build's document. Every record must be equal,
# cell for cell, and so must the files that write-out (T, Alt-T) leaves.
# M starts C:\COMMAND.COM (dosbox's shell) with /C ZIRKOMAT, the test's
# menu program, which marks the screen and C:\MENU.TXT; the screens after
# it are the reference's full redraw. Cases run on the VGA's 50-row and
# the EGA's 43-row screen (LINES), and with a document of more than
# 400 KB. VIEWER.EXE, which carries no document, and a
# MANUAL.EXE cut short end at once with 1. All cases run in one dosbox
# session.
# The cases of the printer and of device errors run the program through
# DEVTRAP, the test's printer and failing disk: D's bytes must be the
# simulated PC's printer's and the bytes mkdoc text --raw gives with the
# form feed; a refused print, write or create must ring, as on the
# simulated PC with the same fault, with the viewer's own handler
# answering fail once; and every program must leave the critical-error
# vector as DOS keeps it, at its exit and after it.
# T onto two floppy images (FAT12, tests/dos/fat_image.py): a full one
# (8 KB free) and one whose old HANDBUCH.TXT is read-only. Each time the
# viewer rings, the old file stays as it was, and nothing else is left on
# the disk.
# A MANUAL.EXE with one byte flipped in its line count, and one with a
# byte flipped in its text: after the first screen the index pass finds
# the damage; the screen is cleared, one line says so, ERRORLEVEL 1.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/dosbox.sh"
dosbox_test_start
dosbox_require "$DOS_BUILD_DIR"/{MANUAL,PRODUCTS,VIEWER}.EXE "$DOS_TEST_DIR"/{KEYDRIVE,ZIRKOMAT,LINES,DEVTRAP}.EXE \
  "$BUILD_DIR"/{manual,products,mkdoc,dos_reference}

dosbox_init || exit 1
c=$DOSBOX_DRIVE
work=$(mktemp -d "${TMPDIR:-/tmp}/dosview.XXXXXX") || exit 1
trap 'rm -rf "$work"; _dosbox_cleanup' EXIT

# The generated document: 2,600 lines, over 64 KB of text, with contents
# entries, chapter targets, colour and blink escapes, tabs and runs.
awk 'BEGIN {
  print "title: Erzeugtes Dokument"
  print "file: ERZEUGT.TXT"
  print "---"
  for (i = 0; i < 2600; i++) {
    if (i % 200 == 0) { printf "~#IAbschnitt %d~0C ab Zeile %d~70\n", i / 200, i; continue }
    if (i % 200 == 1) { printf "~#%dKapitel %d\n", (i / 200) % 10, (i / 200) % 10; continue }
    if (i % 97 == 0) { printf "~00Zeile %d\tmit Tab\tund hellem Grund ~F1blink~70~11\n", i; continue }
    printf "Zeile %05d: Suchwort%d ......................................  %s\n", i, i % 13, (i % 7 == 0 ? "Drucker" : "Text")
  }
}' >"$work/gen.txt"
"$BUILD_DIR/mkdoc" encode "$work/gen.txt" -o "$work/gen.doc" || exit 1
"$BUILD_DIR/mkdoc" attach --dos "$work/gen.doc" --viewer "$DOS_BUILD_DIR/VIEWER.EXE" -o "$c/GEN.EXE" || exit 1
"$BUILD_DIR/mkdoc" extract "$BUILD_DIR/manual" -o "$work/manual.doc" || exit 1
"$BUILD_DIR/mkdoc" extract "$BUILD_DIR/products" -o "$work/products.doc" || exit 1
printf 'title: Leer\nfile: LEER.TXT\n---\n' >"$work/empty.txt"
"$BUILD_DIR/mkdoc" encode "$work/empty.txt" -o "$work/empty.doc" || exit 1
"$BUILD_DIR/mkdoc" attach --dos "$work/empty.doc" --viewer "$DOS_BUILD_DIR/VIEWER.EXE" -o "$c/EMPTY.EXE" || exit 1
text_bytes=$(( $(wc -c <"$work/gen.doc") - 182 ))
((text_bytes > 65536)) || { echo "FAILED: the generated text has only $text_bytes bytes" >&2; exit 1; }
# The large document: 8,000 lines of words without runs, more than 400 KB
# of text, a word to find near its end.
awk 'BEGIN {
  split("Ablage Bildschirm Codeseite Diskette Eingabe Farbe Grafik Handbuch Index Joystick Kabel Laufwerk Maske Netz Ordner Puffer Quelle Rechner Speicher Tastatur", w, " ")
  print "title: Großes Dokument"
  print "file: GROSS.TXT"
  print "---"
  for (i = 0; i < 8000; i++) {
    line = sprintf("Satz %04d:", i)
    for (j = 0; j < 7; j++) line = line " " w[(i * 7 + j * 13) % 20 + 1]
    if (i == 7777) line = line " Schlusswort"
    print line
  }
}' >"$work/big.txt"
"$BUILD_DIR/mkdoc" encode "$work/big.txt" -o "$work/big.doc" || exit 1
"$BUILD_DIR/mkdoc" attach --dos "$work/big.doc" --viewer "$DOS_BUILD_DIR/VIEWER.EXE" -o "$c/BIG.EXE" || exit 1
big_bytes=$(( $(wc -c <"$work/big.doc") - 182 ))
((big_bytes > 400000)) || { echo "FAILED: the large text has only $big_bytes bytes" >&2; exit 1; }

cp "$DOS_BUILD_DIR"/{MANUAL,PRODUCTS}.EXE "$DOS_TEST_DIR"/{KEYDRIVE,ZIRKOMAT,LINES,DEVTRAP}.EXE "$c/" || exit 1

# The cases: folder, program, host document, key script.
cases=(SCROLLM SCROLLP SEARCH CONTENTS WRITEM WRITEP RAWP MENU GEN GENWRITE
  PRINTM PRINTP PRINTG PRINTE OFFLINE NOPAPER WFAULT WPROT PROMPT ROWS50 ROWS43 BIG BIG43)
declare -A program=(
  [SCROLLM]=MANUAL [SCROLLP]=PRODUCTS [SEARCH]=MANUAL [CONTENTS]=MANUAL [WRITEM]=MANUAL
  [WRITEP]=PRODUCTS [RAWP]=PRODUCTS [MENU]=PRODUCTS [GEN]=GEN [GENWRITE]=GEN [ROWS50]=MANUAL
  [PRINTM]=MANUAL [PRINTP]=PRODUCTS [PRINTG]=GEN [PRINTE]=EMPTY [OFFLINE]=MANUAL
  [NOPAPER]=PRODUCTS [WFAULT]=MANUAL [WPROT]=MANUAL [PROMPT]=MANUAL [ROWS43]=PRODUCTS [BIG]=BIG
  [BIG43]=BIG)
declare -A rows=([ROWS50]=50 [ROWS43]=43 [BIG43]=43)
declare -A document=(
  [MANUAL]=$work/manual.doc [PRODUCTS]=$work/products.doc [GEN]=$work/gen.doc
  [EMPTY]=$work/empty.doc [BIG]=$work/big.doc)
# The cases through DEVTRAP: its rules (a printer not ready on its first
# write, out of paper at the form feed, a write fault on the third line of
# T, a write-protected disk at T's create), the simulated PC's faults for
# the same, and the critical errors DEVTRAP's log must show.
declare -A trap=([PRINTM]='' [PRINTP]='' [PRINTG]='' [PRINTE]='' [OFFLINE]='/P:02'
  [NOPAPER]='/5:09' [WFAULT]='/W:3:0A' [WPROT]='/C:1:00')
declare -A faults=([OFFLINE]='--printer-offline' [NOPAPER]='--printer-refuses-job'
  [WFAULT]='--write-fault 3=160' [WPROT]='--create-fault 1=150')
declare -A critical=([OFFLINE]='critical 40 02 B9' [NOPAPER]='critical 05 09 B9'
  [WFAULT]='critical 40 0A 3F' [WPROT]='critical 5A 00 3D')
declare -A script=(
  [SCROLLM]='PgDn End Home Right Right Left Left Left PgDn Down Down Up PgUp PgUp Up F11 Escape'
  [SCROLLP]='PgDn PgDn Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Left End Up Escape'
  [SEARCH]='S =xqzqx Enter S =druckerx BSpace Enter W W Space S =straße Enter PgDn S Enter Escape'
  [CONTENTS]='I Down Down Enter PgDn I End PgUp Up Enter I Escape F3 F10 F1 F9 Escape'
  [WRITEM]='PgDn T PgDn Escape'
  [WRITEP]='T Escape'
  [RAWP]='M-t PgUp Escape'
  [MENU]='PgDn M PgDn Escape'
  [GEN]='PgDn PgDn End Home I PgDn Down Enter F5 F10 S =suchwort7 Enter W W Right Right Home PgDn Escape'
  [GENWRITE]='End M-t Home Escape'
  [ROWS50]='PgDn End Up Home S =drucker Enter I PgDn Enter F2 Right Escape'
  [PRINTM]='PgDn D Escape' [PRINTP]='D Escape' [PRINTG]='End D Escape' [PRINTE]='D Escape'
  [OFFLINE]='PgDn D PgDn Escape' [NOPAPER]='D PgDn Escape' [WFAULT]='T PgDn Escape'
  [WPROT]='PgDn T Escape'
  [ROWS43]='PgDn PgDn End Up Home S =drucker Enter W Right I Down Enter PgDn Escape'
  [BIG]='End PgUp Up Home S =schlusswort Enter W PgDn End Escape'
  [BIG43]='PgDn End S =satz Enter Home Escape')
# The prompt's keys DOSBox's line input has: characters (code page 437
# too), Backspace, past the start as well, Enter on an empty line (the last
# search again), a search of 59 characters, the most the prompt takes.
script[PROMPT]="S =abc BSpace BSpace BSpace BSpace =büro Enter S Enter S =$(printf 'x%.0s' {1..58})y Enter S =handbuch Enter W Escape"
# An old file of T's name beside the program: replaced by a whole write,
# kept by a failed one.
declare -A old=([WRITEM]=HANDBUCH.TXT [WFAULT]=HANDBUCH.TXT)
# F11 in the scroll script matches no key: it draws nothing and sounds nothing.
script[SCROLLM]=${script[SCROLLM]/F11 /}

dosbox_batch_line 'COPY Z:\COMMAND.COM C:\COMMAND.COM >NUL' 'SET PATH=C:\;Z:\'
for name in "${cases[@]}"; do
  mkdir "$c/$name" "$work/$name" || exit 1
  printf '%s\n' "${script[$name]}" >"$work/$name/script"
  put=()
  if [[ -n ${old[$name]:-} ]]; then
    mkdir "$work/$name/old" && printf 'alte Fassung\r\n' >"$work/$name/old/${old[$name]}" &&
      cp "$work/$name/old/${old[$name]}" "$c/$name/" || exit 1
    put=(--put "$work/$name/old/${old[$name]}")
  fi
  # shellcheck disable=SC2086 # the faults are options, word for word
  "$BUILD_DIR/dos_reference" ${faults[$name]:-} "${put[@]}" --printed "$work/$name/printed" \
    --bells "$work/$name/bells" "${document[${program[$name]}]}" "$work/$name/script" \
    "$c/$name/KEYS.BIN" "$work/$name/screens" "$work/$name/files" "${rows[$name]:-25}" || exit 1
  # The screen's rows, set where they change from the case before.
  if [[ ${rows[$name]:-25} != "${screen_rows:-25}" ]]; then
    screen_rows=${rows[$name]:-25}
    dosbox_batch_line "C:\\LINES $screen_rows"
  fi
  run="C:\\${program[$name]}.EXE"
  if [[ -n ${trap[$name]+set} ]]; then
    printf '%s\r\n' "${trap[$name]} $run" >"$c/$name/DEVTRAP.CFG"
    run='C:\DEVTRAP.EXE'
  fi
  # No redirection: the viewer's prompt and line input go to the screen.
  dosbox_batch_line "CD \\$name" "C:\\KEYDRIVE KEYS.BIN SCREENS.BIN TIMES.BIN $run"
  dosbox_errorlevel "C:\\$name.RC"
done
[[ ${screen_rows:-25} == 25 ]] || dosbox_batch_line 'C:\LINES 25'
cp "$DOS_BUILD_DIR/VIEWER.EXE" "$c/" || exit 1
head -c 100000 "$DOS_BUILD_DIR/MANUAL.EXE" >"$c/CUT.EXE" || exit 1
dosbox_batch_line 'CD \' 'C:\VIEWER'
dosbox_errorlevel 'C:\NODOC.RC'
dosbox_batch_line 'C:\CUT'
dosbox_errorlevel 'C:\CUT.RC'
# flip FILE OFFSET: the byte there XOR 0x40.
flip() {
  local byte
  byte=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
  printf "\\$(printf '%03o' $((byte ^ 0x40)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
at=$("$BUILD_DIR/mkdoc" info "$DOS_BUILD_DIR/MANUAL.EXE" | sed -n 's/.*laid out at byte \([0-9]*\).*/\1/p')
[[ -n $at ]] || { echo "FAILED: mkdoc info names no document offset" >&2; exit 1; }
printf 'T PgDn Escape\n' >"$work/disk.script"
printf 'alte Fassung\r\n' >"$work/old.txt"
declare -A disk=([FULL]=D [RDONLY]=E)
for name in "${!disk[@]}"; do
  mkdir "$c/$name" || exit 1
  "$BUILD_DIR/dos_reference" "$work/manual.doc" "$work/disk.script" "$c/$name/KEYS.BIN" \
    /dev/null "$work/$name.files" || exit 1
  printf '/D:C:\\%s\\ C:\\MANUAL.EXE\r\n' "$name" >"$work/$name.cfg"
  ro="" free=8192
  [[ $name == RDONLY ]] && ro=:ro free=200000
  python3 "$here/fat_image.py" make "$work/$name.img" --free "$free" \
    "DEVTRAP.CFG=$work/$name.cfg" "HANDBUCH.TXT=$work/old.txt$ro" || exit 1
  dosbox_batch_line "IMGMOUNT ${disk[$name]} \"$work/$name.img\" -t floppy" "${disk[$name]}:" \
    "C:\\KEYDRIVE C:\\$name\\KEYS.BIN C:\\$name\\SCREENS.BIN C:\\$name\\TIMES.BIN C:\\DEVTRAP.EXE" 'C:'
done
declare -A damage=([BADCOUNT]=$((at + 181)) [BADTEXT]=$((at + 40000)))
for name in "${!damage[@]}"; do
  mkdir "$c/$name" && : >"$c/$name/KEYS.BIN" && cp "$DOS_BUILD_DIR/MANUAL.EXE" "$c/$name.EXE" || exit 1
  flip "$c/$name.EXE" "${damage[$name]}"
  dosbox_batch_line "CD \\$name" "C:\\KEYDRIVE KEYS.BIN SCREENS.BIN TIMES.BIN C:\\$name.EXE" 'CD \'
done
dosbox_run || exit 1
echo "one dosbox session of ${#cases[@]} scripts: $DOSBOX_MS ms"

# The first difference of two screen files of ROWS x 80, said as record,
# row and column.
first_difference() {  # DOS REFERENCE ROWS
  local at size
  at=$(cmp "$1" "$2" 2>/dev/null | awk '{ sub(",", "", $5); print $5 - 1; exit }')
  [[ -n $at ]] || { echo "one file ends before the other: $(wc -c <"$1") and $(wc -c <"$2") bytes"; return; }
  size=$((8 + $3 * 80 * 2))
  local record=$((at / size)) in=$((at % size))
  if ((in < 8)); then
    local fields=("kind" "rows" "columns" "cursor row" "cursor column" "exit code" "blinking" "border colour")
    echo "record $record, header byte $in (${fields[in]})"
  else
    in=$((in - 8))
    echo "record $record, row $((in / 160)), column $((in % 160 / 2)) ($( ((in % 2)) && echo attribute || echo character))"
  fi
}

screens=0
for name in "${cases[@]}"; do
  rc=$(dosbox_read "$name.RC" 2>/dev/null)
  [[ $rc == 0 ]] || { fail "$name: KEYDRIVE ended with '$rc'"; continue; }
  dos=$c/$name/SCREENS.BIN ref=$work/$name/screens r=${rows[$name]:-25}
  if ! cmp -s "$dos" "$ref"; then
    fail "$name: the screens differ from the simulated PC's: $(first_difference "$dos" "$ref" "$r")"
    continue
  fi
  n=$(($(wc -c <"$ref") / (8 + r * 160)))
  screens=$((screens + n))
  [[ -n ${VERBOSE:-} ]] && echo "$name: $n screens of $r rows"
  # The end: exit code 0, blinking on, the border black.
  end=$(tail -c $((8 + r * 160)) "$dos" | head -c 8 | od -An -tu1 | tr -s ' ' ' ')
  [[ $end == " 2 $r 80 $((r - 1)) 0 0 1 0" ]] || fail "$name: the last record is not the end with 0, blinking, black: $end"
  for f in "$work/$name/files"/*; do
    [[ -e $f ]] || continue
    base=$(basename "$f")
    if [[ ! -f $c/$name/$base ]]; then
      fail "$name: the DOS program wrote no $base"
    elif ! cmp -s "$f" "$c/$name/$base"; then
      fail "$name: $base differs from the host build's: $(cmp "$f" "$c/$name/$base" | head -1)"
    fi
  done
  # Nothing else: no temporary file left, no partial file under the name.
  got=$(cd "$c/$name" && ls -A | grep -v -x -e KEYS.BIN -e SCREENS.BIN -e TIMES.BIN \
    -e DEVTRAP.CFG -e DEVTRAP.LOG -e PRINTED.OUT | tr '\n' ' ')
  want=$(ls -A "$work/$name/files" | tr '\n' ' ')
  [[ $got == "$want" ]] || fail "$name: the folder holds '$got', the simulated PC's '$want'"
done

# The printer and the device errors. The print job: the simulated PC's,
# and for a whole job the raw text with its form feed.
for name in "${cases[@]}"; do
  [[ -n ${trap[$name]+set} ]] || continue
  d=$c/$name
  [[ -f $d/DEVTRAP.LOG && -f $d/PRINTED.OUT ]] || { fail "$name: DEVTRAP left no log or printout"; continue; }
  if ! cmp -s "$d/PRINTED.OUT" "$work/$name/printed"; then
    fail "$name: the printer got other bytes than the simulated PC's: $(cmp "$d/PRINTED.OUT" "$work/$name/printed" 2>&1 | head -1)"
  fi
  if [[ $name == PRINT? ]]; then
    { "$BUILD_DIR/mkdoc" text --raw "${document[${program[$name]}]}" && printf '\f'; } >"$work/$name/job"
    cmp -s "$d/PRINTED.OUT" "$work/$name/job" ||
      fail "$name: the printout is not mkdoc text --raw and a form feed: $(cmp "$d/PRINTED.OUT" "$work/$name/job" 2>&1 | head -1)"
  fi
  # The log: the critical error answered fail (3) by the viewer's own
  # handler and the bell after it, as often as the simulated PC rang; the
  # vector as DOS keeps it at the viewer's exit and after it.
  want=""
  [[ -n ${critical[$name]:-} ]] && want+="${critical[$name]} by program -> 3"$'\n'
  for ((i = 0; i < $(cat "$work/$name/bells"); i++)); do want+="bell"$'\n'; done
  want+=$'exit 00 vector kept\nafter vector kept'
  got=$(dosbox_read "$name/DEVTRAP.LOG")
  [[ $got == "$want" ]] || fail "$name: DEVTRAP's log is '$(head -c 400 <<<"${got//$'\n'/ | }")', expected '${want//$'\n'/ | }'"
done

# The full disk and the read-only file: the bell, the old file as it was
# (read-only still), and only the files that were there.
for name in "${!disk[@]}"; do
  log=$(dosbox_read "$name/DEVTRAP.LOG" 2>/dev/null)
  [[ $log == $'bell\nexit 00 vector kept\nafter vector kept' ]] ||
    fail "$name: DEVTRAP's log is '${log//$'\n'/ | }', expected the bell and the exit"
  files=$(python3 "$here/fat_image.py" list "$work/$name.img" | awk '{ print $1, $2 }' | tr '\n' ' ')
  attr=20
  [[ $name == RDONLY ]] && attr=21
  [[ $files == "DEVTRAP.CFG 20 HANDBUCH.TXT $attr FILLER.BIN 20 " ]] ||
    fail "$name: the disk holds '$files'"
  python3 "$here/fat_image.py" get "$work/$name.img" HANDBUCH.TXT | cmp -s - "$work/old.txt" ||
    fail "$name: the old HANDBUCH.TXT was changed"
done

# The damaged programs: one record, the end, with exit code 1; the screen
# blank in 07h but for the line at the top.
for name in "${!damage[@]}"; do
  python3 - "$c/$name/SCREENS.BIN" <<'PY' || fail "$name: not the cleared screen with one line and exit code 1"
import sys
data = open(sys.argv[1], "rb").read()
rows, cols = data[1], data[2]
assert len(data) == 8 + rows * cols * 2, f"{len(data)} bytes: not one record"
assert data[0] == 2 and data[5] == 1, f"record kind {data[0]}, exit code {data[5]}"
cells = data[8:]
line = b"VIEWER: the attached document is damaged"
assert cells[0:2 * len(line):2] == line, cells[0:2 * len(line):2]
rest = cells[2 * len(line):]
assert all(c == 0x20 for c in rest[0::2]) and all(a == 0x07 for a in cells[1::2]), "not blank in 07h"
PY
done

[[ $(dosbox_read NODOC.RC) == 1 ]] || fail "VIEWER.EXE without a document: ERRORLEVEL $(dosbox_read NODOC.RC), expected 1"
[[ $(dosbox_read CUT.RC) == 1 ]] || fail "MANUAL.EXE cut short: ERRORLEVEL $(dosbox_read CUT.RC), expected 1"

# Write-out wrote something, and the menu program ran once, through
# COMMAND.COM, from the M of MENU.
for f in WRITEM/HANDBUCH.TXT WRITEP/PRODUKTE.TXT RAWP/PRODUKTE.TXT GENWRITE/ERZEUGT.TXT; do
  [[ -s $c/$f ]] || fail "no write-out file $f"
done
[[ $(dosbox_read MENU.TXT 2>/dev/null) == ZIRKOMAT ]] || fail "ZIRKOMAT did not run once: '$(dosbox_read MENU.TXT 2>/dev/null)'"

echo "${#cases[@]} scripts, $screens screens equal to the simulated PC's"
((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
