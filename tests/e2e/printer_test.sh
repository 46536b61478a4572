#!/bin/bash
# D with spoolers that fail a job (fake lp programs first on PATH): one
# that never reads, one that reads everything and never ends (both also
# ignore SIGTERM), one that exits 1 at once, with a document that fits
# into the pipe and one that does not, and one that reads 100 bytes and
# exits 0. Each time the viewer rings the bell within the printer's
# time-out (10 s) and a second, goes on taking keys, and Esc leaves the
# terminal as it was. Nothing is printed for real: PATH holds only fakes.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
products=$BUILD_DIR/products
e2e_begin printer_test "$manual" "$products"
tmp=$E2E_TMP

bell_rang() { [ "$(e2e_bell)" = 1 ]; }
sleep_program=$(command -v sleep)
cat_program=$(command -v cat)
head_program=$(command -v head)

# spooler NAME BODY: a fake lp in a folder of its own.
spooler() {
  mkdir -p "$tmp/$1"
  printf '#!/bin/sh\n%s\n' "$2" >"$tmp/$1/lp"
  chmod +x "$tmp/$1/lp"
}
spooler never-reads "trap '' TERM; exec $sleep_program 600"
spooler never-ends "trap '' TERM; $cat_program >/dev/null; exec $sleep_program 600"
spooler exits-1 "exit 1"
spooler reads-100 "$head_program -c 100 >/dev/null; exit 0"

# case NAME SPOOLER PROGRAM STATUS: D, then the bell within 11 s, keys go
# on, Esc ends with 0 and the modes as before. STATUS is the status row's
# end after PgDn.
case_() {
  local name=$1 folder=$2 program=$3 after=$4
  e2e_start "$name" env PATH="$tmp/$folder" "$program"
  e2e_wait_for "Zle:0001" >/dev/null
  e2e_keys D
  check "$name: the bell within the time-out and a second" e2e_until 11 bell_rang
  e2e_keys PgDn
  check "$name: the viewer goes on" e2e_wait_for "$after"
  e2e_keys Escape
  check "$name: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  check "$name: modes restored" e2e_stty_same
  check "$name: the cursor shows" e2e_wait_cursor_shown
  e2e_cleanup
}

case_ never-reads never-reads "$manual" "Zle:0023"
case_ never-ends never-ends "$products" "Zle:0023"
case_ exits-1-small exits-1 "$products" "Zle:0023"
case_ exits-1-large exits-1 "$manual" "Zle:0023"
case_ reads-100 reads-100 "$products" "Zle:0023"

e2e_finish
