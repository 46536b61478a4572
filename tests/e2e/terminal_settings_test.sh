#!/bin/bash
# The viewer on different terminals: Alt-T sent as ESC t and as the 8-bit
# meta byte 0xF4; xterm's meta-sends-escape asked for at start and put back
# at the end; TERM=dumb (no cursor addressing) gets the plain text; the two
# opt-in settings, ZIRKOMAT_HIGHLIGHT=reverse and ZIRKOMAT_MOUSE=wheel, on
# and off, with the terminal's modes as before after Esc.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
mkdoc=$BUILD_DIR/mkdoc
e2e_begin terminal_settings_test "$manual" "$mkdoc"
tmp=$E2E_TMP

"$mkdoc" text "$manual" --raw >"$tmp/manual.raw" || echo "FAILED: mkdoc text --raw"
mouse_flags() { _e2e_tmux display-message -p -t "$E2E_SESSION" '#{mouse_any_flag}#{mouse_sgr_flag}'; }

# ---- Alt-T, as ESC t and as the 8-bit meta byte
for form in escape 8-bit; do
  e2e_start "alt-t-$form" "$manual"
  work=$(e2e_workdir)
  e2e_wait_for "Zle:0001" >/dev/null
  if [ "$form" = escape ]; then e2e_keys M-t; else e2e_keys -H f4; fi
  check "Alt-T as $form: the text with its markup" e2e_until 10 cmp -s "$work/HANDBUCH.TXT" "$tmp/manual.raw"
  e2e_keys Escape
  check "Alt-T as $form: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  check "Alt-T as $form: modes restored" e2e_stty_same
  e2e_cleanup
done

# ---- meta-sends-escape: asked for at the start, put back at the end
# (tmux keeps no such mode, so the bytes are read through script(1))
if command -v script >/dev/null 2>&1; then
  # Esc once the first screen is out; standard input stays open until the
  # program has put the mode back (or 10 s have passed).
  {
    e2e_until 10 grep -q 'Zle:0001' "$tmp/typescript"
    printf '\033'
    e2e_until 10 grep -q '1036r' "$tmp/typescript"
  } 2>/dev/null | TERM=xterm-256color timeout 30 script -qfec "$manual" "$tmp/typescript" >/dev/null 2>&1
  bytes=$(cat -v "$tmp/typescript")
  check "meta-sends-escape saved and set at the start" contains "$bytes" '^[[?1036s^[[?1036h'
  check "meta-sends-escape put back at the end" contains "${bytes##*Zle}" '^[[?1036r'
else
  echo "note: script(1) is missing; the meta-sends-escape bytes are not checked"
fi

# ---- TERM=dumb: the plain text, no escape sequence
e2e_start dumb env TERM=dumb "$manual"
check "TERM=dumb: ends by itself with 0" equals "$(e2e_wait_exit)" 0
last=$(awk 'body { print } /^---$/ && !body { body = 1 }' "$SOURCE_DIR/documents/manual.txt" | sed -E 's/^~#[0-9Ii]//' |
  awk 'NF { l = $0 } END { print l }')
check "TERM=dumb: the manual's last line on the screen" contains "$(e2e_screen)" "$last"
check "TERM=dumb: no screen was drawn (no title row)" test "$(e2e_screen | grep -c 'Zle:')" -eq 0
check "TERM=dumb: modes as before" e2e_stty_same
e2e_cleanup

# ---- the search highlight: blinking by default, reverse video when asked
for setting in "" reverse; do
  e2e_start "highlight${setting:+-$setting}" env ${setting:+ZIRKOMAT_HIGHLIGHT=$setting} "$manual"
  e2e_wait_for "Zle:0001" >/dev/null
  e2e_keys S
  e2e_wait_for "Suche : " >/dev/null
  e2e_keys -l drucker
  e2e_wait_for "Suche : drucker" >/dev/null
  e2e_keys Enter
  e2e_wait_for "Zle:0" >/dev/null
  e2e_until 10 sh -c "test \"\$(tmux -L $E2E_SOCKET -f $E2E_DIR/tmux.conf display -p -t $E2E_SESSION '#{cursor_y}')\" = 24" 2>/dev/null
  row5=$(e2e_screen -e | sed -n 6p)
  if [ -z "$setting" ]; then
    check "default: the match blinks" contains "$(e2e_sgr_runs 5)" $'30 47 1\tdrucker'
    check "default: no reverse video" test "${row5//$'\e[7m'/}" = "$row5"
  else
    check "reverse: the match in reverse video" contains "$row5" $'\e[7mdrucker'
    check "reverse: nothing blinks" equals "$(e2e_sgr_runs 5 | awk -F '\t' '$1 ~ / 1$/')" ""
  fi
  e2e_keys Escape
  check "highlight ${setting:-default}: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  check "highlight ${setting:-default}: modes restored" e2e_stty_same
  e2e_cleanup
done

# ---- the mouse wheel: off by default (reports dropped), three lines a
# notch when asked, reporting off again after Esc
for setting in "" wheel; do
  e2e_start "mouse${setting:+-$setting}" env ${setting:+ZIRKOMAT_MOUSE=$setting} "$manual"
  e2e_wait_for "Zle:0001" >/dev/null
  if [ -z "$setting" ]; then
    check "mouse off: the terminal reports no mouse" equals "$(mouse_flags)" 00
  else
    check "mouse on: the terminal reports the mouse in SGR form" equals "$(mouse_flags)" 11
  fi
  e2e_keys -l $'\e[<65;10;10M'
  e2e_keys -l $'\e[<0;10;10M\e[<0;10;10m'  # a click: dropped whole either way
  e2e_keys Down
  if [ -z "$setting" ]; then
    check "mouse off: the notch dropped, Down moves one line" e2e_wait_for "Zle:0002"
  else
    check "mouse on: a notch down is three lines, then Down one" e2e_wait_for "Zle:0005"
    e2e_keys -l $'\e[<64;10;10M'
    check "mouse on: a notch up is three lines" e2e_wait_for "Zle:0002"
  fi
  check "mouse ${setting:-off}: nothing typed on the screen" test "$(e2e_screen | grep -c '10;10')" -eq 0
  e2e_keys Escape
  check "mouse ${setting:-off}: Esc ends with 0" equals "$(e2e_wait_exit)" 0
  check "mouse ${setting:-off}: mouse reports off after Esc" equals "$(mouse_flags)" 00
  check "mouse ${setting:-off}: modes restored" e2e_stty_same
  e2e_cleanup
done

e2e_finish
