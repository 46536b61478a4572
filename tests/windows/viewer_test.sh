#!/usr/bin/env bash
# MANUAL.EXE, PRODUCTS.EXE, a generated document of more than 64 KB and a
# text piped into VIEWER.EXE or given to it, as Windows console programs
# under wine, against the host build's viewer on the simulated PC. Each
# case of the table below is a document and a key script: WINDRIVE runs the
# program in its console with the script's keys (dos_reference writes them
# as BIOS words, and the write-out files the simulated PC's viewer leaves)
# and records the window at each key wait and at the end; console_compare
# runs the same keys on the simulated PC and compares every record cell
# for cell. The files that write-out (T, Alt-T, the pager's F2) leaves
# must be the simulated PC's byte for byte. A text, piped or given as a
# file, is shown in the pager, both sides with its keys (PIPE, NAMED,
# SELF); its write-out name is the DOS form of its own (LANGE-LI.TEX), or
# LISTE.437 where that is the file shown (SELF); a document given as a
# file keeps its own keys, and T never replaces the file shown (SHOWN). The
# line input edits as DOS's (F1, F3, Esc, Backspace); Ctrl-C there ends
# the program; so do the console's Ctrl-Break and close events
# (CTRLBREAK, CLOSE); after every run the console's modes, cursor and
# attribute are as before it. A resize of the console's buffer and window
# (RESIZE: 25 to 40 rows; RESIZE2: 50 rows to 30 of 100 columns) redraws
# as on the simulated PC. M starts cmd.exe /C ZIRKOMAT, the test's menu
# program beside the program, which marks the whole window and MENU.TXT;
# the screens after it are the reference's full redraw; with the program
# alone in its folder the ZIRKOMAT of PATH's absolute folder runs, never a
# ZIRKOMAT.BAT in the current folder or a relative one of PATH (MENUPATH,
# MENUCWD); a Ctrl-Break while ZIRKOMAT runs is ZIRKOMAT's, the viewer
# goes on (MENUBREAK). D finds no default printer in wine's prefix: the printer is not
# ready, and the screens are the full redraw all the same. VIEWER.EXE,
# which carries no document, ends at once with 1.
set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/wine.sh"
wine_test_start
wine_require "$WIN_BUILD_DIR"/{MANUAL,PRODUCTS,VIEWER}.EXE "$WIN_TEST_DIR"/{WINDRIVE,ZIRKOMAT}.EXE \
  "$BUILD_DIR"/{mkdoc,dos_reference,console_compare}
wine_init || exit 1
work=$WINE_WORK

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
"$BUILD_DIR/mkdoc" attach "$work/gen.doc" --viewer "$WIN_BUILD_DIR/VIEWER.EXE" -o "$work/GEN.EXE" || exit 1
"$BUILD_DIR/mkdoc" extract "$WIN_BUILD_DIR/MANUAL.EXE" -o "$work/manual.doc" || exit 1
"$BUILD_DIR/mkdoc" extract "$WIN_BUILD_DIR/PRODUCTS.EXE" -o "$work/products.doc" || exit 1
cp "$WIN_BUILD_DIR"/{MANUAL,PRODUCTS,VIEWER}.EXE "$WIN_TEST_DIR/ZIRKOMAT.EXE" "$work/" || exit 1
# A text with colour, a tab and characters beyond ASCII: piped into the
# bare viewer, and given as a file of a long name.
{
  printf 'Eine Liste aus der Pipe\n\n'
  for i in $(seq 1 60); do printf 'Zeile %02d\tGr\xc3\xbc\xc3\x9fe \033[1;31mrot\033[0m Ende\n' "$i"; done
} >"$work/list.txt"
"$BUILD_DIR/console_compare" --shown-text "$work/list.txt" "$work/piped.doc" || exit 1
"$BUILD_DIR/console_compare" --shown-text "$work/list.txt" "$work/named.doc" "lange-liste.text" || exit 1
"$BUILD_DIR/console_compare" --shown-text "$work/list.txt" "$work/self.doc" LISTE.TXT LISTE.437 || exit 1
# The menu program elsewhere: PRODUCTS.EXE alone in bare/, ZIRKOMAT.EXE in
# menu/ (an absolute folder of PATH), and a ZIRKOMAT.BAT that must never
# run in the current folder (and in a relative folder of PATH).
mkdir "$work/bare" "$work/menu" || exit 1
cp "$WIN_BUILD_DIR/PRODUCTS.EXE" "$work/bare/" && cp "$WIN_TEST_DIR/ZIRKOMAT.EXE" "$work/menu/" || exit 1
printf '@echo AUS DEM ARBEITSORDNER>>MENU.TXT\r\n' >"$work/cwd.bat"

# The cases: program, document, key script; where given, the rows, the
# program's arguments, its environment (WINEPATH: PATH's folders before
# wine's own), the options of WINDRIVE and console_compare, and the keys
# (the pager's for a shown text) of dos_reference and console_compare.
cases=(SCROLLM SCROLLP SEARCH LINEINPUT BREAK CTRLBREAK CLOSE CONTENTS WRITEM WRITEP RAWP PRINT MENU
  MENUPATH MENUCWD MENUBREAK GEN GENWRITE ROWS50 RESIZE RESIZE2 PIPE NAMED SELF SHOWN)
declare -A program=(
  [SCROLLM]=MANUAL [SCROLLP]=PRODUCTS [SEARCH]=MANUAL [LINEINPUT]=MANUAL [BREAK]=PRODUCTS
  [CTRLBREAK]=PRODUCTS [CLOSE]=MANUAL [CONTENTS]=MANUAL [WRITEM]=MANUAL [WRITEP]=PRODUCTS
  [RAWP]=PRODUCTS [PRINT]=PRODUCTS [MENU]=PRODUCTS [MENUPATH]=bare/PRODUCTS [MENUCWD]=bare/PRODUCTS [MENUBREAK]=PRODUCTS
  [GEN]=GEN [GENWRITE]=GEN [ROWS50]=MANUAL [RESIZE]=MANUAL [RESIZE2]=PRODUCTS [PIPE]=VIEWER
  [NAMED]=VIEWER [SELF]=VIEWER [SHOWN]=VIEWER)
declare -A rows=([ROWS50]=50 [RESIZE2]=50)
declare -A arguments=([NAMED]=lange-liste.text [SELF]=LISTE.TXT [SHOWN]=HANDBUCH.TXT)
declare -A keyset=([PIPE]=--pager [NAMED]=--pager [SELF]=--pager)
declare -A environment=([MENUPATH]="WINEPATH=.;Z:$work/menu" [MENUCWD]="WINEPATH=.;menu"
  [MENUBREAK]=ZIRKOMAT_BREAK=1)
declare -A windrive=(
  [CTRLBREAK]=--break [CLOSE]=--close [RESIZE]="--resize 3 40 80" [RESIZE2]="--resize 2 30 100"
  [PIPE]="--stdin Z:$work/list.txt")
declare -A compare=([CTRLBREAK]=--break [CLOSE]=--break [RESIZE]="--resize 3 40 80"
  [RESIZE2]="--resize 2 30 100")
declare -A document=(
  [MANUAL]=$work/manual.doc [PRODUCTS]=$work/products.doc [bare/PRODUCTS]=$work/products.doc
  [GEN]=$work/gen.doc [PIPE]=$work/piped.doc [NAMED]=$work/named.doc [SELF]=$work/self.doc
  [SHOWN]=$work/manual.doc)
declare -A script=(
  [SCROLLM]='PgDn End Home Right Right Left Left Left PgDn Down Down Up PgUp PgUp Up Escape'
  [SCROLLP]='PgDn PgDn Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Right Left End Up Escape'
  [SEARCH]='S =xqzqx Enter S =druckerx BSpace Enter W W Space S =straße Enter PgDn S Enter Escape'
  [LINEINPUT]='S =drucker Enter S F3 Enter S =xy Escape =handbuch Enter S F1 F1 BSpace Enter Escape'
  [BREAK]='PgDn S =abc C-c'
  [CTRLBREAK]='PgDn PgDn'
  [CLOSE]='PgDn S =abc'
  [CONTENTS]='I Down Down Enter PgDn I End PgUp Up Enter I Escape F3 F10 F1 F9 Escape'
  [WRITEM]='PgDn T PgDn Escape'
  [WRITEP]='T Escape'
  [RAWP]='M-t PgUp Escape'
  [PRINT]='PgDn D PgDn Escape'
  [MENU]='PgDn M PgDn Escape'
  [MENUPATH]='PgDn M PgDn Escape'
  [MENUCWD]='PgDn M PgDn Escape'
  [MENUBREAK]='PgDn M PgDn Escape'
  [GEN]='PgDn PgDn End Home I PgDn Down Enter F5 F10 S =suchwort7 Enter W W Right Right Home PgDn Escape'
  [GENWRITE]='End M-t Home Escape'
  [ROWS50]='PgDn End Up Home S =drucker Enter I PgDn Enter F2 Right Escape'
  [RESIZE]='PgDn Down S =drucker Enter PgDn End Escape'
  [RESIZE2]='PgDn End I Enter Right Escape'
  [PIPE]='f / =rot Enter n n N ? =zeile Enter G k k g j d u b h Space C-l S =gr Enter End F2 q'
  [NAMED]='G F9 b Left Right F2 Q'
  [SELF]='Space Up F2 Escape'
  [SHOWN]='PgDn T Escape')

screens=0
for name in "${cases[@]}"; do
  dir=$work/$name
  mkdir "$dir" || exit 1
  printf '%s\n' "${script[$name]}" >"$dir/script"
  doc=${document[$name]:-${document[${program[$name]}]}}
  case $name in
    MENUPATH | MENUCWD) cp "$work/cwd.bat" "$dir/ZIRKOMAT.BAT" && mkdir "$dir/menu" &&
      cp "$work/cwd.bat" "$dir/menu/ZIRKOMAT.BAT" || exit 1 ;;
    NAMED) cp "$work/list.txt" "$dir/lange-liste.text" || exit 1 ;;
    SELF) cp "$work/list.txt" "$dir/LISTE.TXT" || exit 1 ;;
    SHOWN) cp "$work/manual.doc" "$dir/HANDBUCH.TXT" || exit 1 ;;
  esac
  # shellcheck disable=SC2086
  "$BUILD_DIR/dos_reference" ${keyset[$name]:-} "$doc" "$dir/script" "$dir/KEYS.BIN" "$dir/ref.screens" \
    "$dir/ref" "${rows[$name]:-25}" || exit 1
  run=(wine)
  [[ -n ${environment[$name]:-} ]] && run=(env "${environment[$name]}" wine)
  # shellcheck disable=SC2086
  wine_console "${rows[$name]:-25}" "$dir" "${run[@]}" "$WIN_TEST_DIR/WINDRIVE.EXE" ${windrive[$name]:-} \
    KEYS.BIN SCREENS.BIN "Z:$work/${program[$name]}.EXE" ${arguments[$name]:-}
  rc=$?
  ((rc == 0)) || { fail "$name: WINDRIVE ended with $rc"; continue; }
  # shellcheck disable=SC2086
  if ! n=$("$BUILD_DIR/console_compare" ${compare[$name]:-} ${keyset[$name]:-} "$doc" "$dir/KEYS.BIN" "$dir/SCREENS.BIN" \
    "${rows[$name]:-25}"); then
    fail "$name: the console's screens differ from the simulated PC's"
    continue
  fi
  screens=$((screens + n))
  echo "$name: $n screens"
  [[ $name == SHOWN ]] && continue
  for f in "$dir/ref"/*; do
    [[ -e $f ]] || continue
    base=$(basename "$f")
    if [[ ! -f $dir/$base ]]; then
      fail "$name: the Windows program wrote no $base"
    elif ! cmp -s "$f" "$dir/$base"; then
      fail "$name: $base differs from the host build's: $(cmp "$f" "$dir/$base" | head -1)"
    fi
  done
done
[[ $(cat "$work/MENU/MENU.TXT" 2>/dev/null) == ZIRKOMAT$'\r' ]] ||
  fail "ZIRKOMAT did not run once: '$(cat "$work/MENU/MENU.TXT" 2>/dev/null)'"
[[ $(cat "$work/MENUPATH/MENU.TXT" 2>/dev/null) == ZIRKOMAT$'\r' ]] ||
  fail "MENUPATH: not the ZIRKOMAT of PATH's absolute folder ran once: '$(cat "$work/MENUPATH/MENU.TXT" 2>/dev/null)'"
[[ $(cat "$work/MENUBREAK/MENU.TXT" 2>/dev/null) == ZIRKOMAT$'\r' ]] ||
  fail "MENUBREAK: ZIRKOMAT did not run once: '$(cat "$work/MENUBREAK/MENU.TXT" 2>/dev/null)'"
[[ ! -e $work/MENUCWD/MENU.TXT ]] ||
  fail "MENUCWD: a menu program of the current folder or a relative folder ran: '$(cat "$work/MENUCWD/MENU.TXT")'"
cmp -s "$work/SHOWN/HANDBUCH.TXT" "$work/manual.doc" || fail "SHOWN: T replaced the shown file HANDBUCH.TXT"
left=$(cd "$work/SHOWN" && ls | grep -v -x -e HANDBUCH.TXT -e KEYS.BIN -e SCREENS.BIN -e script -e ref.screens -e ref)
[[ -z $left ]] || fail "SHOWN: the refused write-out left $left"
cmp -s "$work/SELF/LISTE.TXT" "$work/list.txt" || fail "SELF: F2 replaced the shown file LISTE.TXT"
for f in WRITEM/HANDBUCH.TXT WRITEP/PRODUKTE.TXT RAWP/PRODUKTE.TXT GENWRITE/ERZEUGT.TXT PIPE/TEXT.TXT \
  NAMED/LANGE-LI.TEX SELF/LISTE.437; do
  [[ -s $work/$f ]] || fail "no write-out file $f"
done

# Blinking: each key wait recorded again at the window's next change; a
# blinking match (a search) must then show the blink's other phase, a
# screen without one stay as it is.
dir=$work/BLINK
mkdir "$dir" || exit 1
printf 'S =drucker Enter PgDn Escape\n' >"$dir/script"
"$BUILD_DIR/dos_reference" "$work/manual.doc" "$dir/script" "$dir/KEYS.BIN" "$dir/ref.screens" "$dir/ref" || exit 1
if wine_console 25 "$dir" wine "$WIN_TEST_DIR/WINDRIVE.EXE" --blink KEYS.BIN SCREENS.BIN "Z:$work/MANUAL.EXE"; then
  "$BUILD_DIR/console_compare" --blink "$work/manual.doc" "$dir/KEYS.BIN" "$dir/SCREENS.BIN" >/dev/null ||
    fail "BLINK: the blinking cells did not flip as on the simulated PC"
else
  fail "BLINK: WINDRIVE --blink failed"
fi

# A write-out that cannot replace the old file keeps it, and leaves no
# temporary file: HANDBUCH.TXT read-only, or a folder of that name.
for name in RDONLY FOLDER; do
  dir=$work/KEEP$name
  mkdir "$dir" || exit 1
  if [[ $name == RDONLY ]]; then
    printf 'old\r\n' >"$dir/HANDBUCH.TXT" && chmod 444 "$dir/HANDBUCH.TXT"
  else
    mkdir "$dir/HANDBUCH.TXT"
  fi
  printf 'T Escape\n' >"$dir/script"
  "$BUILD_DIR/dos_reference" "$work/manual.doc" "$dir/script" "$dir/KEYS.BIN" "$dir/ref.screens" \
    "$dir/ref" || exit 1
  wine_console 25 "$dir" wine "$WIN_TEST_DIR/WINDRIVE.EXE" KEYS.BIN SCREENS.BIN "Z:$work/MANUAL.EXE" ||
    fail "KEEP$name: WINDRIVE failed"
  if [[ $name == RDONLY ]]; then
    [[ $(cat "$dir/HANDBUCH.TXT") == old$'\r' ]] || fail "KEEP$name: the old HANDBUCH.TXT is gone"
  else
    [[ -d $dir/HANDBUCH.TXT ]] || fail "KEEP$name: the folder HANDBUCH.TXT is gone"
  fi
  left=$(cd "$dir" && ls | grep -v -x -e HANDBUCH.TXT -e KEYS.BIN -e SCREENS.BIN -e script -e ref.screens -e ref)
  [[ -z $left ]] || fail "KEEP$name: the write-out left $left"
done

# VIEWER.EXE without a document ends at once with 1, saying so.
mkdir "$work/NODOC" || exit 1
wine_console 25 "$work/NODOC" wine "$WIN_BUILD_DIR/VIEWER.EXE" 2>"$work/NODOC/err"
rc=$?
((rc == 1)) || fail "VIEWER.EXE without a document: exit code $rc, expected 1"
grep -q 'no document is attached' "$work/NODOC/err" || fail "VIEWER.EXE without a document said: $(cat "$work/NODOC/err")"

echo "${#cases[@]} scripts, $screens screens equal to the simulated PC's"
((failures == 0)) || { echo "$failures failures" >&2; exit 1; }
echo "PASS"
