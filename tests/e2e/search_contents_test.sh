#!/bin/bash
# Search, the contents list and the chapter keys of build/manual at 80 x 25:
# S with a word that is nowhere (bell, no move), S "drucker" (the found line
# on text row 5, its match and those of the next rows blinking, one a row),
# W (on from ten lines below the top), the contents list (I, Down, Enter,
# Esc) and F1, F3, F10; the product list's contents list and F1 to F6 on its
# section headings. The expected lines come from the documents' sources.
set -u
export LC_ALL=C.UTF-8  # bash counts columns in characters
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
e2e_begin search_contents_test "$manual"

# The document lines of the manual as shown: its markers take no column.
lines=$(awk 'body { print } /^---$/ && !body { body = 1 }' "$SOURCE_DIR/documents/manual.txt" |
  sed -E 's/^~#[0-9Ii]//')
line() { sed -n "$(($1 + 1))p" <<<"$lines"; }  # line N, counted from 0
# The first line at or after FROM (0-based) holding WORD in any case.
first_match() { awk -v from="$1" -v word="$2" 'NR - 1 >= from && index(tolower($0), word) { print NR - 1; exit }' <<<"$lines"; }
four() { printf '%04d' "$1"; }
# The text of row ROW that blinks, one run a line.
blinking() { e2e_sgr_runs "$1" | awk -F '\t' '$1 ~ / 1$/ { print $2 }'; }
# Checks that row ROW shows line L with the first "drucker" (any case)
# blinking and nothing else.
row_marks_first_match() {
  local row=$1 l=$2 text lower before runs
  text=$(line "$l")
  [ "$(e2e_row "$row")" = "$text" ] || { echo "  row $row is not line $l" >&2; return 1; }
  lower=${text,,}
  before=${lower%%drucker*}
  runs=$(e2e_sgr_runs "$row")
  equals "$(blinking "$row")" "${text:${#before}:7}" || return 1
  # The text before the blinking run is the text before the match.
  equals "$(awk -F '\t' '$1 ~ / 1$/ { exit } { printf "%s", $2 }' <<<"$runs")" "${text:0:${#before}}"
}

# ---- search
e2e_start search "$manual"
check "first screen" e2e_wait_for "Zle:0001"
check "no bell yet" equals "$(e2e_bell)" 0
e2e_keys S
check "S: the prompt on the status row" e2e_wait_for "Suche : ··········"
check "S: the cursor after the prompt" e2e_wait_cursor 24 8
e2e_keys -l "xqzqx"
check "S: the typed text echoes" e2e_wait_for "Suche : xqzqx···"
e2e_keys Enter
check "nothing found: the status row comes back" e2e_wait_for "Zle:0001"
check "nothing found: the bell" equals "$(e2e_bell)" 1
check "nothing found: the cursor back at column 0" e2e_wait_cursor 24 0

found=$(first_match 10 drucker)
top=$((found - 4))
e2e_keys S
e2e_wait_for "Suche : " >/dev/null
e2e_keys -l "drucker"
e2e_wait_for "Suche : drucker" >/dev/null
e2e_keys Enter
check "drucker: the top line is the found line less 4 ($(four $((top + 1))))" \
  e2e_wait_for "Zle:$(four $((top + 1)))"
check "drucker: the found line on text row 5, its match blinking" row_marks_first_match 5 "$found"
# Rows 6 to 23: the first match of a row blinks, rows without one do not.
other_rows_marked() {
  local row l text bad=0
  for ((row = 1; row <= 23; row++)); do
    [ "$row" -eq 5 ] && continue
    l=$((top + row - 1))
    text=$(line "$l")
    if [ "$row" -gt 5 ] && [[ ${text,,} == *drucker* ]]; then
      row_marks_first_match "$row" "$l" || { echo "  text row $row" >&2; bad=1; }
    elif [ -n "$(blinking "$row")" ]; then
      echo "  text row $row blinks: $(blinking "$row")" >&2
      bad=1
    fi
  done
  return "$bad"
}
check "drucker: the other rows mark their first match, and only that" other_rows_marked
check "drucker: two more rows hold a match" \
  equals "$(for r in 6 7 8 9 10; do blinking "$r"; done | tr '\n' ' ')" "Drucker DRUCKER "

next=$(first_match $((top + 10)) drucker)
next_top=$((next - 4))
e2e_keys W
check "W: on to the next match from ten lines below the top ($(four $((next_top + 1))))" \
  e2e_wait_for "Zle:$(four $((next_top + 1)))"
check "W: its line on text row 5, blinking" row_marks_first_match 5 "$next"
e2e_keys S
e2e_wait_for "Suche : " >/dev/null
e2e_keys F3
check "F3 at the prompt: the previous text, upper-cased" e2e_wait_for "Suche : DRUCKER·"
e2e_keys BSpace BSpace
check "Backspace at the prompt" e2e_wait_for "Suche : DRUCK  ·"
e2e_keys Enter
druck=$(first_match $((next_top + 10)) druck)
check "DRUCK: found from ten lines below the top ($(four $((druck - 4 + 1))))" \
  e2e_wait_for "Zle:$(four $((druck - 4 + 1)))"
# Only a to z are folded: "Straße" is found as it is written.
e2e_keys S
e2e_wait_for "Suche : " >/dev/null
e2e_keys -l "straße"
e2e_wait_for "Suche : straße" >/dev/null
e2e_keys Enter
strasse=$(awk -v from=$((druck - 4 + 10)) 'NR - 1 >= from && index(toupper($0), "STRAßE") { print NR - 1; exit }' <<<"$lines")
check "straße: found in any case of a to z ($(four $((strasse - 4 + 1))))" \
  e2e_wait_for "Zle:$(four $((strasse - 4 + 1)))"
check "straße: the match blinks" equals "$(blinking 5)" "Straße"
e2e_keys Escape
check "Esc after a search ends with 0" equals "$(e2e_wait_exit)" 0
check "modes restored after a search" e2e_stty_same
e2e_cleanup

# ---- contents list and chapter keys
mapfile -t entries < <(awk 'body && /^~#[Ii]/ { print NR - 1 - start } /^---$/ && !body { body = 1; start = NR }' \
  "$SOURCE_DIR/documents/manual.txt")
check "the manual has 60 contents entries" equals "${#entries[@]}" 60
first=${entries[0]} second=${entries[1]}

e2e_start contents "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys I
check "I: the first entry on row 9" e2e_wait_row 9 "$(line "$first")"
check "I: the second entry on row 10" equals "$(e2e_row 10)" "$(line "$second")"
check "I: rows 1 to 8 blank" equals "$(e2e_screen | sed -n 2,9p | tr -d '\n')" ""
check "I: the title row stays" contains "$(e2e_row 0)" "Handbuch"
# (The blanks after the text may come as cells or as an erase: both show
# the same, and only the text is compared.)
check "I: the selection in black on grey" equals "$(e2e_sgr_runs 9 | sed 's/ *$//')" $'30 47 0\t'"$(line "$first")"
check "I: the other entries in black on cyan" equals "$(e2e_sgr_runs 10)" $'30 46 0\t'"$(line "$second")"
check "I: the list runs through the status row" equals "$(e2e_row 24)" "$(line "${entries[15]}")"
e2e_keys Down
check "Down: the second entry selected on row 9" e2e_wait_row 9 "$(line "$second")"
check "Down: the first above it" equals "$(e2e_row 8)" "$(line "$first")"
e2e_keys Enter
check "Enter: the entry's line is the top line ($(four $((second + 1))))" e2e_wait_for "Zle:$(four $((second + 1)))"
check "Enter: the entry's line on text row 1" equals "$(e2e_row 1)" "$(line "$second")"
check "Enter: the title row stays" contains "$(e2e_row 0)" "Handbuch"
e2e_keys PgDn
e2e_wait_for "Zle:$(four $((second + 23)))" >/dev/null
e2e_keys I
check "I again: the selection kept" e2e_wait_row 9 "$(line "$second")"
e2e_keys Escape
check "Esc in the list: the top line unchanged" e2e_wait_for "Zle:$(four $((second + 23)))"
check "Esc in the list: the text back" equals "$(e2e_row 1)" "$(line $((second + 22)))"

e2e_keys F3
check "F3: chapter 3 (line 540)" e2e_wait_for "Zle:0541"
check "F3: its marker line on text row 1" equals "$(e2e_row 1)" "$(line 540)"
e2e_keys F10
check "F10: chapter 0 (line 1609)" e2e_wait_for "Zle:1610"
check "F10: its marker line on text row 1" equals "$(e2e_row 1)" "$(line 1609)"
e2e_keys F1
check "F1: chapter 1 (line 39)" e2e_wait_for "Zle:0040"
e2e_keys Escape
check "Esc ends with 0" equals "$(e2e_wait_exit)" 0
check "modes restored" e2e_stty_same
e2e_cleanup

# ---- the product list's contents and chapters: its section headings
products=$BUILD_DIR/products
e2e_need_programs "$products"
psource=$SOURCE_DIR/documents/products.txt
# A line of the product list as the first 80 columns show it: markers and
# attribute escapes take no column.
pline() {
  awk 'body { print } /^---$/ && !body { body = 1 }' "$psource" | sed -n "$(($1 + 1))p" |
    sed -E 's/^~#[0-9Ii]//; s/~[0-9A-Fa-f]{2}//g' | cut -c1-80 | sed 's/ *$//'
}
mapfile -t pentries < <(awk 'body && /^~#[Ii]/ { print NR - 1 - start } /^---$/ && !body { body = 1; start = NR }' "$psource")
check "the product list has 11 contents entries" equals "${#pentries[@]}" 11
check "its first entry is section 1" contains "$(pline "${pentries[0]}")" "1  WERKZEUGKÄSTEN"
e2e_start products-contents "$products"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys I
check "products, I: section 1 on row 9" e2e_wait_row 9 "$(pline "${pentries[0]}")"
check "products, I: section 2 on row 10" equals "$(e2e_row 10)" "$(pline "${pentries[1]}")"
e2e_keys End
check "products, End: the last entry (the address)" e2e_wait_row 9 "$(pline "${pentries[10]}")"
e2e_keys Enter
check "products, Enter: the address heading is the top line" \
  e2e_wait_for "Zle:$(four $((pentries[10] + 1)))"
for d in 1 2 3 4 5 6; do
  target=$(awk -v d="$d" 'body && index($0, "~#" d) == 1 { print NR - 1 - start; exit }
    /^---$/ && !body { body = 1; start = NR }' "$psource")
  e2e_keys "F$d"
  check "products, F$d: chapter $d (line $target), section $d below it" \
    e2e_wait_for "Zle:$(four $((target + 1)))"
  check "products, F$d: section $d's heading on text row 2" contains "$(e2e_row 2)" "$d  "
done
e2e_keys Escape
check "products: Esc ends with 0" equals "$(e2e_wait_exit)" 0

e2e_finish
