#!/bin/bash
# The viewer's screen and its scrolling keys, on the real programs at
# 80 x 25: build/manual (title, status row, PgDn, End, Home, Left, Right,
# Esc and what it leaves behind), build/products (its colours reach the
# terminal), the plain text both write when their output is no terminal,
# and a document made of control bytes, which must show as glyphs and
# never reach the terminal as controls.
set -u
export LC_ALL=C.UTF-8  # bash counts columns in characters
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
products=$BUILD_DIR/products
mkdoc=$BUILD_DIR/mkdoc
e2e_begin viewer_test "$manual" "$products" "$mkdoc" "$BUILD_DIR/viewer"
tmp=$E2E_TMP

# The document lines of a source: the lines after its header's "---".
document_lines() { awk 'body { print } /^---$/ && !body { body = 1 }' "$1"; }
# The text of row ROW from column COL, LEN characters.
cols() { local r; r=$(e2e_row "$1"); echo "${r:$2:$3}"; }


manual_lines=$(document_lines "$SOURCE_DIR/documents/manual.txt")
line_count=$(wc -l <<<"$manual_lines")
check "the manual's source has 1724 lines" equals "$line_count" 1724

# ---- the manual: first screen, paging, sideways, Esc
e2e_start manual "$manual"
check "first screen" e2e_wait_for "Zle:0001"
check "title row" contains "$(e2e_row 0)" "Handbuch"
check "file name at columns 49 to 60" equals "$(cols 24 49 12)" "HANDBUCH.TXT"
check "line number at columns 75 to 78" equals "$(cols 24 75 4)" "0001"
check "text row 2 shows document line 1" equals "$(e2e_row 2)" "$(sed -n 2p <<<"$manual_lines")"
check "the cursor stands at the start of the status row" e2e_wait_cursor 24 0

e2e_keys PgDn
check "PgDn: one page less one line" e2e_wait_for "Zle:0023"
check "PgDn: line 22 on text row 1" e2e_wait_row 1 "$(sed -n 23p <<<"$manual_lines")"

e2e_keys End
last_top=$((line_count - 23 + 1))
check "End: the last screenful" e2e_wait_for "Zle:$last_top"
check "End: the last line on the last text row" e2e_wait_row 23 "Ende des Handbuchs."
check "End: the line above it" equals "$(e2e_row 22)" "$(sed -n "$((line_count - 1))p" <<<"$manual_lines")"

e2e_keys Home
check "Home: back to the first line" e2e_wait_for "Zle:0001"
row2=$(e2e_row 2)
e2e_keys Right
check "Right: the window 8 columns on" e2e_wait_row 2 "${row2:8}"
e2e_keys Right
check "Right again: 16 columns" e2e_wait_row 2 "${row2:16}"
e2e_keys Left
check "Left: 8 columns back" e2e_wait_row 2 "${row2:8}"
e2e_keys Left Left
check "Left at column 0 stays" e2e_wait_row 2 "$row2"
check "the line number did not move sideways" equals "$(cols 24 75 4)" "0001"

e2e_keys PgDn
e2e_wait_for "Zle:0023" >/dev/null
last_screen=$(e2e_screen)
e2e_keys Escape
check "Esc ends with 0" equals "$(e2e_wait_exit)" 0
# The cursor was at the start of the status row; the new line after the
# program scrolls the screen by one, as after a DOS program.
check "the cursor on a new line below the status row" e2e_wait_cursor 24 0
check "the last screen stays, one line up" equals "$(e2e_screen)" "$(sed 1d <<<"$last_screen")"
check "the status row stays whole on row 23" equals "$(e2e_row 23)" "$(sed -n 25p <<<"$last_screen")"
check "the last row is blank" equals "$(e2e_row 24)" ""
check "the cursor shows" e2e_wait_cursor_shown
check "terminal modes restored" e2e_stty_same
e2e_cleanup

# ---- what the shell writes after Esc stands on a line of its own
# shellcheck disable=SC2016  # the inner shell expands $1
e2e_start prompt sh -c '"$1"; printf "user@host:~$ "' sh "$manual"
e2e_wait_for "Zle:0001" >/dev/null
last_screen=$(e2e_screen)
e2e_keys Escape
check "the prompt after Esc: on the last row" e2e_wait_row 24 'user@host:~$'
check "the prompt after Esc: the status row whole above it" equals "$(e2e_row 23)" \
  "$(sed -n 25p <<<"$last_screen")"
check "the prompt after Esc: the text rows a line up" equals "$(e2e_row 1)" "$(sed -n 3p <<<"$last_screen")"
e2e_cleanup

# ---- the product list: file name, colours, wide lines
e2e_start products "$products"
check "products: first screen" e2e_wait_for "Zle:0001"
check "products: file name at columns 49 to 60" equals "$(cols 24 49 12)" "PRODUKTE.TXT"
check "products: title row" contains "$(e2e_row 0)" "Produkte und Preise"
# Line 17 (text row 18) is "... Alle mit ~4F AKTION ~07 bezeichneten ...".
products_lines=$(document_lines "$SOURCE_DIR/documents/products.txt")
check "products: line 17 holds ~4F" contains "$(sed -n 18p <<<"$products_lines")" "~4F AKTION ~07"
runs=$(e2e_sgr_runs 18)
check "products: ~4F is bright white on red" contains "$runs" $'97 41 0\t AKTION '
check "products: ~07 is light grey on black" contains "$runs" $'37 40 0\t bezeichneten Angebote'
check "products: the bar is bright white on blue" contains "$(e2e_sgr_runs 24)" $'97 44 0\t Esc=Ende'
# Line 51 is " ZW-120    │ ~0CNEU!~07 Terminal-Ausgabe 4.0 ...": two pages on, text row 8.
check "products: line 51 holds ~0C" contains "$(sed -n 52p <<<"$products_lines")" "~0CNEU!~07"
e2e_keys PgDn PgDn
check "products: two pages on" e2e_wait_for "Zle:0045"
check "products: ~0C is light red on black" contains "$(e2e_sgr_runs 8)" $'91 40 0\tNEU!'
# The line as shown: escapes take no column.
line51=$(sed -n 52p <<<"$products_lines" | sed -E 's/~[0-9A-Fa-f]{2}//g')
check "products: text row 8 shows line 51" equals "$(e2e_row 8)" "${line51:0:80}"
check "products: line 51 is wider than the screen" test "${#line51}" -gt 88
e2e_keys Right
shifted=${line51:8:80}
check "products: Right shows columns 8 to 87" e2e_wait_row 8 "${shifted%"${shifted##*[! ]}"}"
e2e_keys Escape
check "products: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "products: terminal modes restored" e2e_stty_same
e2e_cleanup

# ---- output that is no terminal: the document as plain UTF-8 text
# Markers take no column; the manual has them only at the start of lines.
sed -E 's/^~#[0-9Ii]//' <<<"$manual_lines" >"$tmp/manual.want"
timeout 20 "$manual" </dev/null 2>"$tmp/head.err" | head -5 >"$tmp/head.out"
check "a pipe gets the first lines as plain text" equals "$(cat "$tmp/head.out")" "$(head -5 "$tmp/manual.want")"
check "a pipe gets no escape byte" equals "$(tr -dc '\033' <"$tmp/head.out" | wc -c)" 0
check "nothing on standard error for the pipe" equals "$(cat "$tmp/head.err")" ""
timeout 20 "$manual" </dev/null >"$tmp/manual.out"
check "a file gets exit code 0" equals "$?" 0
check "a file gets all 1724 lines" equals "$(wc -l <"$tmp/manual.out")" 1724
check "a file gets LF line ends, no CR" equals "$(tr -dc '\r' <"$tmp/manual.out" | wc -c)" 0
check "a file gets the whole text" cmp "$tmp/manual.out" "$tmp/manual.want"
check "the text is valid UTF-8" iconv -f UTF-8 -t UTF-8 -o /dev/null "$tmp/manual.out"
check "a file gets no escape byte" equals "$(tr -dc '\033' <"$tmp/manual.out" | wc -c)" 0
timeout 20 "$manual" </dev/null >/dev/full 2>"$tmp/full.err"
check "a full disk: exit code 1" equals "$?" 1
check "a full disk: the message names standard output" equals "$(cat "$tmp/full.err")" \
  "manual: cannot write the text to standard output: No space left on device"

# ---- a document of control bytes: glyphs on the screen, never controls
# The document format: a 180-byte header, the line count (2 bytes, little
# endian), the lines each ended by CR, then 25 empty lines.
# The lines: every byte 0x01 to 0x1F but TAB and CR, and 0x7F; ESC
# sequences; 0x9B (CSI in 8 bits), BEL, BS; 0x00. Each ends with CR, and 25
# empty lines follow.
{
  printf 'Z:'
  for b in 01 02 03 04 05 06 07 08 0a 0b 0c 0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 7f; do
    printf "\\x$b"
  done
  printf '\r'
  printf 'E:\x1b[31mrot\x1b[2J\x1bc\r'
  printf 'C:\x9b31m\x07\x08\x08X\r'
  printf 'N:A\x00B\r'
  printf 'Ende\r'
  printf '\r%.0s' {1..25}
} >"$tmp/glyphs.text"
length=$((180 + 2 + $(wc -c <"$tmp/glyphs.text")))
le16() { printf "\\x$(printf %02x $(($1 % 256)))\\x$(printf %02x $(($1 / 256)))"; }
{
  le16 $((length % 16))                      # 0: end of the image, bytes
  le16 $((length / 16))                      # 2: and paragraphs
  printf '\x07'                              # 4: start attribute
  printf ' Esc=Ende,I)nhalt,M)en\x81,S)uche,W)eiter,D)rucke,T=12345678901 schreiben,Zle:   1'
  printf 'GLYPHEN.TXT\x00\x00'               # 84: file name, 96: its end
  printf '\x1f\x30\x70'                      # 97: bar, contents, selection
  printf '%33s%s%34s' '' Steuerzeichen ''    # 100: title, 80 columns
  le16 5                                     # 180: line count
  cat "$tmp/glyphs.text"
} >"$tmp/glyphs.doc"
check "the control-byte document has its header" equals "$(($(wc -c <"$tmp/glyphs.doc") - $(wc -c <"$tmp/glyphs.text")))" 182
check "the control-byte document is made" test -s "$tmp/glyphs.doc"
"$mkdoc" attach "$tmp/glyphs.doc" -o "$tmp/glyphs" --force >/dev/null 2>&1
check "the control-byte document is attached" test -x "$tmp/glyphs"

want_z="Z:☺☻♥♦♣♠•◘◙♂♀♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"
want_e="E:←[31mrot←[2J←c"
want_c="C:¢31m•◘◘X"
e2e_start glyphs "$tmp/glyphs"
check "glyphs: first screen" e2e_wait_for "Zle:0001"
check "glyphs: 0x01 to 0x1F and 0x7F as glyphs" equals "$(e2e_row 1)" "$want_z"
check "glyphs: ESC shows as ←, its sequence as text" equals "$(e2e_row 2)" "$want_e"
check "glyphs: 0x9B, BEL and BS as glyphs" equals "$(e2e_row 3)" "$want_c"
check "glyphs: 0x00 as a blank" equals "$(e2e_row 4)" "N:A B"
check "glyphs: the next line in its place" equals "$(e2e_row 5)" "Ende"
check "glyphs: the title row is intact" contains "$(e2e_row 0)" "Steuerzeichen"
check "glyphs: the status row is intact" equals "$(cols 24 49 12)" "GLYPHEN.TXT "
check "glyphs: no red reached the terminal" equals "$(e2e_sgr_runs 2)" $'37 40 0\t'"$want_e"
check "glyphs: the cursor stayed" e2e_wait_cursor 24 0
e2e_keys Escape
check "glyphs: Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "glyphs: terminal modes restored" e2e_stty_same
e2e_cleanup

timeout 20 "$tmp/glyphs" </dev/null >"$tmp/glyphs.out"
check "glyphs: a file gets the glyphs" equals "$(head -1 "$tmp/glyphs.out")" "$want_z"
check "glyphs: a file gets no ESC byte" equals "$(tr -dc '\033' <"$tmp/glyphs.out" | wc -c)" 0
check "glyphs: a file gets ESC as ←" equals "$(sed -n 2p "$tmp/glyphs.out")" "$want_e"

e2e_finish
