#!/bin/bash
# What build/manual and build/products hand outside: T and Alt-T (the text
# file in the working folder, byte for byte what mkdoc text gives; a
# read-only file is left alone, with the bell), D (the job a fake spooler
# receives, lp or else lpr, in UTF-8 with a form feed; the bell when there
# is no spooler or it refuses the job), and M (a fake menu program found
# beside the viewer or on PATH, never in the working folder, without
# regard to case, runs in the terminal's normal
# modes and the viewer comes back to the same screen in raw mode; without
# one M only redraws). Nothing is printed for real: PATH holds only fakes.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
products=$BUILD_DIR/products
mkdoc=$BUILD_DIR/mkdoc
e2e_begin output_test "$manual" "$products" "$mkdoc"
tmp=$E2E_TMP

same_file() { cmp "$1" "$2" >&2; }
# The terminal's modes now, seen from outside.
modes_now() { stty -F "$(e2e_tty)" -g; }

cat_program=$(command -v cat)
stty_program=$(command -v stty)
mkdir "$tmp/empty" "$tmp/lp" "$tmp/lpr" "$tmp/menu"
# Fake spoolers: the job goes to a file beside the folder they stand in.
for spooler in lp lpr; do
  cat >"$tmp/$spooler/$spooler" <<EOF
#!/bin/sh
$cat_program >"$tmp/$spooler.job.part" && exec /bin/mv "$tmp/$spooler.job.part" "$tmp/$spooler.job"
EOF
  chmod +x "$tmp/$spooler/$spooler"
done

"$mkdoc" text "$manual" >"$tmp/manual.text" || echo "FAILED: mkdoc text"
"$mkdoc" text "$manual" --raw >"$tmp/manual.raw" || echo "FAILED: mkdoc text --raw"
"$mkdoc" text "$products" --raw >"$tmp/products.raw" || echo "FAILED: mkdoc text --raw"
# The printer gets the raw text in UTF-8: the source's lines with CR LF.
awk 'body { print } /^---$/ && !body { body = 1 }' "$SOURCE_DIR/documents/manual.txt" |
  sed 's/$/\r/' >"$tmp/manual.job"
printf '\f' >>"$tmp/manual.job"

# ---- T and Alt-T
e2e_start write "$manual"
work=$(e2e_workdir)
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys T PgDn  # PgDn only after T is done
check "T: the screen back" e2e_wait_for "Zle:0023"
check "T: HANDBUCH.TXT is mkdoc text" same_file "$work/HANDBUCH.TXT" "$tmp/manual.text"
check "T: no bell" equals "$(e2e_bell)" 0
check "T: the title row" contains "$(e2e_row 0)" "Handbuch"
e2e_keys M-t PgUp
check "Alt-T: the screen back" e2e_wait_for "Zle:0001"
check "Alt-T: HANDBUCH.TXT replaced by mkdoc text --raw" same_file "$work/HANDBUCH.TXT" "$tmp/manual.raw"
check "only HANDBUCH.TXT was written" equals "$(ls "$work")" "HANDBUCH.TXT"
e2e_keys Escape
check "T: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "T: modes restored" e2e_stty_same
e2e_cleanup

e2e_start write-products "$products"
work=$(e2e_workdir)
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys M-t PgDn
e2e_wait_for "Zle:0023" >/dev/null
check "products, Alt-T: PRODUKTE.TXT keeps its escapes" same_file "$work/PRODUKTE.TXT" "$tmp/products.raw"
check "products: the escapes are there" grep -qF '~4F AKTION ~07' "$work/PRODUKTE.TXT"
e2e_keys Escape
e2e_wait_exit >/dev/null
e2e_cleanup

e2e_start read-only "$manual"
work=$(e2e_workdir)
e2e_wait_for "Zle:0001" >/dev/null
echo "alter Inhalt" >"$work/handbuch.txt"
chmod 444 "$work/handbuch.txt"
e2e_keys t PgDn
check "T on a read-only file: the screen back" e2e_wait_for "Zle:0023"
check "T on a read-only file: the bell" equals "$(e2e_bell)" 1
check "T on a read-only file: it is unchanged" equals "$(cat "$work/handbuch.txt")" "alter Inhalt"
check "T on a read-only file: no other file" equals "$(ls -A "$work")" "handbuch.txt"
e2e_keys Escape
e2e_wait_exit >/dev/null
check "T on a read-only file: modes restored" e2e_stty_same
e2e_cleanup

# A file-size limit (ulimit -f) the manual's 77,792 bytes pass: the write
# that crosses it fails (SIGXFSZ does not end the viewer), the bell, and
# the old file stays as it was with nothing beside it.
e2e_start file-size-limit bash -c "ulimit -f 40; exec '$manual'"
work=$(e2e_workdir)
e2e_wait_for "Zle:0001" >/dev/null
echo "alter Inhalt" >"$work/HANDBUCH.TXT"
e2e_keys T PgDn
check "T past the file-size limit: the screen back" e2e_wait_for "Zle:0023"
check "T past the file-size limit: the bell" equals "$(e2e_bell)" 1
check "T past the file-size limit: the old file unchanged" equals "$(cat "$work/HANDBUCH.TXT")" "alter Inhalt"
check "T past the file-size limit: no other file" equals "$(ls -A "$work")" "HANDBUCH.TXT"
e2e_keys Escape
check "T past the file-size limit: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "T past the file-size limit: modes restored" e2e_stty_same
e2e_cleanup

# A full disk: the working folder is a tmpfs of 64 KB, too small for the
# manual's 77,792 bytes (root only, where mounting is allowed): the bell,
# the old file unchanged, nothing beside it.
full="$tmp/full-disk"
mkdir -p "$full"
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  echo "alter Inhalt" >"$full/HANDBUCH.TXT"
  e2e_start full-disk bash -c "cd '$full' && exec '$manual'"
  e2e_wait_for "Zle:0001" >/dev/null
  e2e_keys T PgDn
  check "T on a full disk: the screen back" e2e_wait_for "Zle:0023"
  check "T on a full disk: the bell" equals "$(e2e_bell)" 1
  check "T on a full disk: the old file unchanged" equals "$(cat "$full/HANDBUCH.TXT")" "alter Inhalt"
  check "T on a full disk: no other file" equals "$(ls -A "$full")" "HANDBUCH.TXT"
  e2e_keys Escape
  check "T on a full disk: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  e2e_cleanup
  umount "$full"
else
  echo "note: no tmpfs could be mounted (not root, or not allowed here); the full disk is covered by the unit tests' injected faults"
fi

# ---- D
e2e_start print env PATH="$tmp/lp" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys D PgDn
check "D: the screen back" e2e_wait_for "Zle:0023"
check "D: lp got the job" test -f "$tmp/lp.job"
check "D: the job is the raw text in UTF-8, CR LF, then a form feed" same_file "$tmp/lp.job" "$tmp/manual.job"
check "D: the job ends with a form feed" equals "$(tail -c 1 "$tmp/lp.job" | od -An -tx1 | tr -d ' ')" 0c
check "D: no bell" equals "$(e2e_bell)" 0
check "D: the title row" contains "$(e2e_row 0)" "Handbuch"
e2e_keys Escape
check "D: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "D: modes restored" e2e_stty_same
e2e_cleanup

e2e_start print-lpr env PATH="$tmp/lpr" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys d PgDn
e2e_wait_for "Zle:0023" >/dev/null
check "D without lp: lpr got the same job" same_file "$tmp/lpr.job" "$tmp/manual.job"
e2e_keys Escape
e2e_wait_exit >/dev/null
e2e_cleanup

# A spooler that ends at once, refusing the job: the viewer's writes to it
# fail (and must not kill it).
mkdir "$tmp/refusing"
printf '#!/bin/sh\nexit 1\n' >"$tmp/refusing/lp"
chmod +x "$tmp/refusing/lp"
e2e_start refusing env PATH="$tmp/refusing" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys D PgDn
check "D to a refusing spooler: the viewer goes on" e2e_wait_for "Zle:0023"
check "D to a refusing spooler: the bell" equals "$(e2e_bell)" 1
e2e_keys Escape
check "D to a refusing spooler: Esc ends with 0" equals "$(e2e_wait_exit)" 0
e2e_cleanup

e2e_start no-printer env PATH="$tmp/empty" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys PgDn
e2e_wait_for "Zle:0023" >/dev/null
e2e_keys D PgDn
check "D without a spooler: the screen back" e2e_wait_for "Zle:0045"
check "D without a spooler: the bell" equals "$(e2e_bell)" 1
check "D without a spooler: the title row" contains "$(e2e_row 0)" "Handbuch"
check "D without a spooler: the status row" contains "$(e2e_row 24)" "HANDBUCH.TXTschreiben,Zle:0045"
check "D without a spooler: the cursor at the start of the status row" e2e_wait_cursor 24 0
e2e_keys Escape
check "D without a spooler: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "D without a spooler: modes restored" e2e_stty_same
e2e_cleanup

# ---- a document whose write-out name is no DOS 8.3 name, attached with
# --force: T refuses it with the bell and writes nothing (a document named
# .bashrc, started in the home folder, must not replace the shell's
# start-up file)
"$mkdoc" extract "$manual" -o "$tmp/manual.bin" || echo "FAILED: mkdoc extract"
for name in .bashrc "A B"; do
  cp "$tmp/manual.bin" "$tmp/named.bin"
  head -c 13 /dev/zero | dd of="$tmp/named.bin" bs=1 seek=84 conv=notrunc status=none
  printf '%s' "$name" | dd of="$tmp/named.bin" bs=1 seek=84 conv=notrunc status=none
  "$mkdoc" attach "$tmp/named.bin" -o "$tmp/named" --viewer "$BUILD_DIR/viewer" --force 2>/dev/null
  check "T with the name \"$name\": the program starts" e2e_start named "$tmp/named" || continue
  work=$(e2e_workdir)
  e2e_wait_for "Zle:0001" >/dev/null
  e2e_keys T PgDn
  check "T with the name \"$name\": the screen back" e2e_wait_for "Zle:0023"
  check "T with the name \"$name\": the bell" equals "$(e2e_bell)" 1
  check "T with the name \"$name\": no file written" equals "$(ls -A "$work")" ""
  e2e_keys Escape
  check "T with the name \"$name\": Esc ends with 0" equals "$(e2e_wait_exit)" 0
  e2e_cleanup
done

# ---- M
# The menu program: notes the modes it got, asks a question, clears the
# screen, leaves the cursor elsewhere and ends with a code of its own.
make_menu() {  # make_menu PATH
  cat >"$1" <<EOF
#!/bin/sh
$stty_program -g >"$tmp/menu.modes"
printf '\\033[2J\\033[HZIRKOMAT-Menü, Ihre Wahl: '
read answer
echo "\$answer" >"$tmp/menu.ran"
printf '\\033[2J\\033[10;10Hfertig'
exit 3
EOF
  chmod +x "$1"
}
make_menu "$tmp/menu/zirkomat"

e2e_start menu env PATH="$tmp/menu:$PATH" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys PgDn
e2e_wait_for "Zle:0023" >/dev/null
screen_before=$(e2e_screen)
raw_modes=$(modes_now)
e2e_keys M
check "M: the menu program runs" e2e_wait_for "ZIRKOMAT-Menü, Ihre Wahl:"
check "M: it gets the terminal's modes of before the viewer" equals "$(modes_now)" "$(cat "$E2E_DIR/stty.before")"
e2e_keys -l "2"
check "M: its input echoes" e2e_wait_for "Ihre Wahl: 2"
e2e_keys Enter
check "M: the viewer's screen back" e2e_wait_for "Zle:0023"
check "M: every row drawn again" e2e_wait_row 0 "$(sed -n 1p <<<"$screen_before")"
check "M: the same screen as before" equals "$(e2e_screen)" "$screen_before"
check "M: the menu program got the typed answer" equals "$(cat "$tmp/menu.ran" 2>/dev/null)" "2"
check "M: it ran in the normal modes" equals "$(cat "$tmp/menu.modes" 2>/dev/null)" "$(cat "$E2E_DIR/stty.before")"
check "M: the terminal raw again" equals "$(modes_now)" "$raw_modes"
check "M: the cursor back at the start of the status row" e2e_wait_cursor 24 0
check "M: no bell" equals "$(e2e_bell)" 0
e2e_keys PgDn
check "M: keys work afterwards" e2e_wait_for "Zle:0045"
e2e_keys Escape
check "M: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "M: modes restored" e2e_stty_same
e2e_cleanup

rm -f "$tmp/menu.ran"
e2e_start menu-here env PATH="$tmp/empty" "$manual"
make_menu "$(e2e_workdir)/ZirKomat"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys m PgDn
check "M: a ZirKomat in the working folder is not run" e2e_wait_for "Zle:0023"
check "M: ZirKomat did not run" equals "$(cat "$tmp/menu.ran" 2>/dev/null)" ""
e2e_keys Escape
e2e_wait_exit >/dev/null
check "M: modes restored" e2e_stty_same
e2e_cleanup

# The distribution keeps the menu program beside the viewer: found there
# first, before PATH and in any case. It leaves the terminal in modes of
# its own (the alternate screen, application cursor keys, no wrap, the
# cursor hidden); the viewer takes its own back.
mkdir "$tmp/dist"
cp "$manual" "$tmp/dist/manual"
cat >"$tmp/dist/ZIRKOMAT" <<EOF
#!/bin/sh
echo beside >"$tmp/menu.ran"
printf '\\033[?1049h\\033[?1h\\033[?7l\\033[?25l\\033[2J\\033[Hmenu beside'
read answer
exit 0
EOF
chmod +x "$tmp/dist/ZIRKOMAT"
pane_flag() { _e2e_tmux display-message -p -t "$E2E_SESSION" "#{$1}"; }
e2e_start menu-beside env PATH="$tmp/menu:$tmp/empty" "$tmp/dist/manual"
e2e_wait_for "Zle:0001" >/dev/null
screen_before=$(e2e_screen)
e2e_keys M
check "M: the menu program beside the viewer runs" e2e_wait_for "menu beside"
check "M: it switched to the alternate screen" equals "$(pane_flag alternate_on)" 1
e2e_keys Enter
check "M: back from the menu beside the viewer" e2e_wait_for "Zle:0001"
check "M: the one beside the viewer ran, not the one on PATH" equals "$(cat "$tmp/menu.ran" 2>/dev/null)" "beside"
check "M: the normal screen again" equals "$(pane_flag alternate_on)" 0
check "M: normal cursor keys again" equals "$(pane_flag keypad_cursor_flag)" 0
check "M: the same screen as before" equals "$(e2e_screen)" "$screen_before"
check "M: the cursor at the start of the status row" e2e_wait_cursor 24 0
e2e_keys Escape
check "M beside: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "M beside: the cursor shows" e2e_wait_cursor_shown
check "M beside: wrap on" equals "$(pane_flag wrap_flag)" 1
check "M beside: modes restored" e2e_stty_same
check "M beside: the last screen stays on the normal screen, a line up" contains "$(e2e_row 23)" "Zle:0001"
e2e_cleanup

e2e_start no-menu env PATH="$tmp/empty" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys PgDn
e2e_wait_for "Zle:0023" >/dev/null
screen_before=$(e2e_screen)
e2e_keys M PgDn
check "M without a menu program: keys go on" e2e_wait_for "Zle:0045"
e2e_keys PgUp
check "M without a menu program: the same screen" e2e_wait_for "Zle:0023"
check "M without a menu program: nothing else changed" equals "$(e2e_screen)" "$screen_before"
check "M without a menu program: no bell" equals "$(e2e_bell)" 0
e2e_keys Escape
check "M without a menu program: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "M without a menu program: modes restored" e2e_stty_same
e2e_cleanup

e2e_finish
