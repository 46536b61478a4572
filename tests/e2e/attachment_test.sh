#!/bin/bash
# A self-displaying program whose attachment is damaged: a trailer whose
# length is 4,096 bytes off either way (within the file), a document byte
# changed, a document cut short or inside its header (attached with
# --force). The viewer says "NAME: the attached document is damaged" (NAME
# the program's file name) on standard error and exits with 1: with its output no terminal before it writes a
# byte; on a terminal once the pass after the first screen has found the
# damage, with nothing of the document left on the screen and the
# terminal's modes as before. An intact program still starts.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
manual=$BUILD_DIR/manual
mkdoc=$BUILD_DIR/mkdoc
viewer=$BUILD_DIR/viewer
e2e_begin attachment_test "$manual" "$mkdoc" "$viewer"
tmp=$E2E_TMP


size=$(stat -c %s "$manual")
# The trailer's 64-bit length field starts 12 bytes before the end.
length_at=$((size - 12))
length=$(od -An -tu8 -j "$length_at" -N 8 "$manual" | tr -d ' ')

# patch_length FILE VALUE: writes VALUE into the trailer's length field.
patch_length() {
  local v=$2 i bytes=""
  for ((i = 0; i < 8; i++)); do
    bytes+=$(printf '\\x%02x' $(((v >> (8 * i)) & 255)))
  done
  printf "$bytes" | dd of="$1" bs=1 seek="$length_at" conv=notrunc status=none
}

# damaged NAME FILE: the program says the document is damaged, exit 1.
damaged() {
  local name=$1 program=$2 err code
  err=$("$program" </dev/null 2>&1 >/dev/null)
  code=$?
  check "$name: exit 1" equals "$code" 1
  check "$name: the message" equals "$err" "$(basename "$program"): the attached document is damaged"
}

cp "$manual" "$tmp/longer"
patch_length "$tmp/longer" $((length + 4096))
damaged "trailer 4,096 bytes too long" "$tmp/longer"

cp "$manual" "$tmp/shorter"
patch_length "$tmp/shorter" $((length - 4096))
damaged "trailer 4,096 bytes too short" "$tmp/shorter"

cp "$manual" "$tmp/changed"
printf 'X' | dd of="$tmp/changed" bs=1 seek=$((size - 20 - length / 2)) conv=notrunc status=none
damaged "a document byte changed" "$tmp/changed"

"$mkdoc" extract "$manual" -o "$tmp/manual.bin" || echo "FAILED: mkdoc extract"
head -c $((length / 2)) "$tmp/manual.bin" >"$tmp/half.bin"
"$mkdoc" attach "$tmp/half.bin" -o "$tmp/half" --viewer "$viewer" --force 2>/dev/null
check "a document cut short: attached with --force" test -x "$tmp/half"
damaged "a document cut short" "$tmp/half"

head -c 100 "$tmp/manual.bin" >"$tmp/header.bin"
"$mkdoc" attach "$tmp/header.bin" -o "$tmp/header" --viewer "$viewer" --force 2>/dev/null
damaged "a document cut inside its header" "$tmp/header"

# on_terminal NAME FILE: the same in tmux: the message alone on the screen.
on_terminal() {
  local name=$1 program=$2 screen
  e2e_start damaged "$program"
  check "$name, on a terminal: exit 1" equals "$(e2e_wait_exit)" 1
  screen=$(e2e_screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  check "$name, on a terminal: nothing of the document stays, only the message" equals "$screen" \
    "$(basename "$program"): the attached document is damaged"
  check "$name, on a terminal: the modes as before" e2e_stty_same
  check "$name, on a terminal: the cursor shows" e2e_wait_cursor_shown
  e2e_cleanup
}
if command -v tmux >/dev/null 2>&1; then
  on_terminal "trailer 4,096 bytes too long" "$tmp/longer"
  on_terminal "trailer 4,096 bytes too short" "$tmp/shorter"
  on_terminal "a document byte changed" "$tmp/changed"
  on_terminal "a document cut short" "$tmp/half"
  on_terminal "a document cut inside its header" "$tmp/header"
else
  echo "SKIP: tmux is not installed; the damaged programs were not run on a terminal" >&2
fi

check "mkdoc text of a damaged program fails" bash -c "! '$mkdoc' text '$tmp/longer' >/dev/null 2>&1"
check "mkdoc extract of a damaged program fails" bash -c "! '$mkdoc' extract '$tmp/changed' -o '$tmp/x' 2>/dev/null"

# Write-out's file name comes from the document: mkdoc attach refuses one
# that is no DOS 8.3 name, with the message encode gives, and attaches it
# with --force (the viewer then refuses to write it: the unit tests).
for name in .bashrc "~" "A B" A.TXTX; do
  cp "$tmp/manual.bin" "$tmp/named.bin"
  # The 12-byte file-name field at offset 84 and its ending 0.
  head -c 13 /dev/zero | dd of="$tmp/named.bin" bs=1 seek=84 conv=notrunc status=none
  printf '%s' "$name" | dd of="$tmp/named.bin" bs=1 seek=84 conv=notrunc status=none
  err=$("$mkdoc" attach "$tmp/named.bin" -o "$tmp/named" --viewer "$viewer" 2>&1)
  code=$?
  check "attach of a document named \"$name\": exit 1" equals "$code" 1
  check "attach of a document named \"$name\": the message names the file name" contains "$err" "the file name \"$name\""
  check "attach of a document named \"$name\": no program" test ! -e "$tmp/named"
  check "attach --force of a document named \"$name\"" \
    "$mkdoc" attach "$tmp/named.bin" -o "$tmp/named" --viewer "$viewer" --force
  rm -f "$tmp/named"
done
printf 'file: .bashrc\n---\nText\n' >"$tmp/named.txt"
err=$("$mkdoc" encode "$tmp/named.txt" -o "$tmp/x.bin" 2>&1)
check "encode of a source naming .bashrc: the same message" contains "$err" \
  "file is no DOS 8.3 name: 1 to 8 characters go before the dot"
err=$("$mkdoc" attach "$tmp/named.bin" -o "$tmp/named" --viewer "$viewer" 2>&1)
check "attach: the message of encode" contains "$err" "file is no DOS 8.3 name: one dot, then 1 to 3 characters"

# The intact program writes its text when its output is no terminal.
"$manual" >"$tmp/manual.out" </dev/null
check "the intact program: exit 0" equals "$?" 0
check "the intact program: its text" test -s "$tmp/manual.out"

e2e_finish
