#!/bin/bash
# The end-to-end library on a trivial program, then the terminal backend
# through build/terminal_probe: keys, colours, the last cell, exit codes,
# Ctrl-C at a line input, a started program, resize, stop and continue,
# signals; after each run the terminal's modes are those it had before.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
probe=$BUILD_DIR/terminal_probe
e2e_begin terminal_lib_test "$probe"

# ---- the library itself
# shellcheck disable=SC2016  # the inner shell expands $x
e2e_start plain sh -c 'printf hello; read x; printf "got %s" "$x"; exit 4'
check "text shows" e2e_wait_for hello
check "the terminal is 80 x 25" equals "$(e2e_size)" "80x25"
e2e_keys -l "abc"
e2e_keys Enter
check "keys arrive" e2e_wait_for "got abc"
check "exit code" equals "$(e2e_wait_exit)" 4
check "row 0" equals "$(e2e_row 0)" "helloabc"
check "modes unchanged" e2e_stty_same
e2e_cleanup

# ---- keys, screen and Esc
e2e_start keys "$probe"
check "probe starts" e2e_wait_for "terminal probe"
check "geometry" e2e_wait_for "size: 25x80"
check "glyphs in UTF-8" equals "$(e2e_row 0)" "terminal probe ► ── äß"
check "last cell drawn, nothing scrolled" equals "$(e2e_row 24)" \
  "status row                                                                     #"
check "yellow on blue" contains "$(e2e_sgr_runs 1)" $'93 44 0\tC1\n'
check "light blue on brown" contains "$(e2e_sgr_runs 1)" $'94 43 0\tC6\n'
e2e_keys Up C-Left F1 S-F1 M-s C-s C-c C-z PgDn F12
check "keys decoded" e2e_wait_for "keys: 48:E0 73:00 3B:00 54:00 1F:00 1F:13 2E:03 2C:1A 51:E0 86:00"
last_screen=$(e2e_screen)
e2e_keys Escape
check "Esc ends with 0" equals "$(e2e_wait_exit)" 0
# The program's cursor was at the start of the status row; then a new line
# as after a DOS program: the screen one line up, the cursor on a blank
# last row.
check "a new line below the status row" e2e_wait_cursor 24 0
check "last screen stays, one line up" equals "$(e2e_screen)" "$(sed 1d <<<"$last_screen")"
check "the last row is blank" equals "$(e2e_row 24)" ""
check "modes restored after Esc" e2e_stty_same
e2e_cleanup

# ---- the palette: row 1 holds "C0" to "CF", PC colour 15-c on c&7 (bit 7
# set from C8 on, blinking); each terminal gets the VGA's colours as well as
# it can show them: RGB with direct colour (the terminfo entry's RGB flag,
# or COLORTERM), the nearest fixed entry of 256, else the 16 theme colours,
# which ZIRKOMAT_PALETTE=terminal keeps on any terminal.
nearest256=(16 19 34 37 124 127 130 248 240 63 83 87 203 207 227 231)
vga=("0;0;0" "0;0;170" "0;170;0" "0;170;170" "170;0;0" "170;0;170" "170;85;0" "170;170;170"
  "85;85;85" "85;85;255" "85;255;85" "85;255;255" "255;85;85" "255;85;255" "255;255;85" "255;255;255")
ansi=(30 34 32 36 31 35 33 37 90 94 92 96 91 95 93 97)
# palette_runs KIND: the runs row 1 must have, as e2e_sgr_runs gives them raw.
palette_runs() {
  local c fg bg
  for ((c = 0; c < 16; c++)); do
    fg=$((15 - c)) bg=$((c & 7))
    case $1 in
      256) printf '38;5;%s 48;5;%s %d\tC%X\n' "${nearest256[fg]}" "${nearest256[bg]}" $((c >= 8)) "$c" ;;
      direct) printf '38;2;%s 48;2;%s %d\tC%X\n' "${vga[fg]}" "${vga[bg]}" $((c >= 8)) "$c" ;;
      16) printf '%s %s %d\tC%X\n' "${ansi[fg]}" $((ansi[bg] + 10)) $((c >= 8)) "$c" ;;
    esac
  done
}
terminfo_dir=$E2E_TMP/terminfo
printf '%s\n' 'xterm-rgb-test|xterm with direct colour,' '	RGB, use=xterm-256color,' \
  'xterm-16-test|xterm with 16 colours,' '	colors#16, use=xterm,' >"$E2E_TMP/test.ti"
tic -x -o "$terminfo_dir" "$E2E_TMP/test.ti" || echo "FAILED: tic could not compile the test entries"
while IFS='|' read -r kind what settings; do
  # shellcheck disable=SC2086  # the settings are words for env
  e2e_start palette env TERMINFO="$terminfo_dir" $settings "$probe"
  e2e_wait_for "terminal probe" >/dev/null
  runs=$(E2E_SGR_RAW=1 e2e_sgr_runs 1 | sed '/\tC[0-9A-F]$/!d')
  check "palette: $what" equals "$runs" "$(palette_runs "$kind")"
  e2e_keys Escape
  e2e_wait_exit >/dev/null
  e2e_cleanup
done <<'EOF'
256|256 colours: the nearest fixed entries|TERM=xterm-256color
direct|COLORTERM=truecolor: RGB|TERM=xterm-256color COLORTERM=truecolor
direct|COLORTERM=24bit: RGB|TERM=xterm-256color COLORTERM=24bit
direct|a terminfo entry with RGB: RGB|TERM=xterm-rgb-test
16|16 colours: the theme colours|TERM=xterm-16-test
16|ZIRKOMAT_PALETTE=terminal on 256 colours: the theme colours|TERM=xterm-256color ZIRKOMAT_PALETTE=terminal
16|ZIRKOMAT_PALETTE=terminal over COLORTERM: the theme colours|TERM=xterm-rgb-test COLORTERM=truecolor ZIRKOMAT_PALETTE=terminal
EOF

# ---- exit code, exception, Ctrl-C at the line input
e2e_start exit "$probe"
e2e_wait_for "terminal probe" >/dev/null
e2e_keys x
check "program exit code" equals "$(e2e_wait_exit)" 7
check "modes restored after exit" e2e_stty_same
e2e_cleanup

e2e_start throw "$probe"
e2e_wait_for "terminal probe" >/dev/null
e2e_keys t
check "exception: reported after restoring" equals "$(e2e_wait_exit)" 3
check "modes restored after an exception" e2e_stty_same
e2e_cleanup

e2e_start break "$probe"
e2e_wait_for "terminal probe" >/dev/null
e2e_keys i
e2e_keys -l "ab"
e2e_keys C-c
check "Ctrl-C at the line input is an interrupt" equals "$(e2e_wait_exit)" 130
check "^C echoed" e2e_wait_for "ab^C"
check "modes restored after Ctrl-C" e2e_stty_same
e2e_cleanup

# ---- a started program gets the terminal in its normal modes
# The command comes from PATH (never from the working folder).
cmd_dir=$E2E_TMP/cmd
mkdir "$cmd_dir"
cat >"$cmd_dir/ProbeCmd" <<'EOF'
#!/bin/sh
printf 'child asks: '
read answer
[ "$answer" = "yes" ] && exit 5
exit 1
EOF
chmod +x "$cmd_dir/ProbeCmd"
e2e_start exec env PATH="$cmd_dir:$PATH" "$probe"
e2e_wait_for "terminal probe" >/dev/null
e2e_keys e
check "child runs" e2e_wait_for "child asks:"
e2e_keys -l "yes"
check "child's input echoes" e2e_wait_for "child asks: yes"
e2e_keys Enter
check "child's exit code comes back" e2e_wait_for "exec: 0 5"
check "full repaint after the child" e2e_wait_for "size: 25x80"
e2e_keys Up
check "keys again after the child" e2e_wait_for "48:E0"
e2e_keys Escape
e2e_wait_exit >/dev/null
check "modes restored after a started program" e2e_stty_same
e2e_cleanup

# ---- resize, stop and continue, signals
e2e_start resize "$probe"
e2e_wait_for "terminal probe" >/dev/null
e2e_resize 100 30
check "resize is new geometry" e2e_wait_for "size: 30x100"
pid=$(e2e_pid)
kill -TSTP "$pid"
sleep 0.3
# Without a job-control shell the process group may be orphaned, and then the
# system drops the stop: the program must go on in its own modes. Stopped,
# it must have given the terminal its modes back.
if [ "$(awk '{print $3}' "/proc/$pid/stat")" = T ]; then
  check "stopped: modes restored" equals "$(stty -F "$(e2e_tty)" -g)" "$(cat "$E2E_DIR/stty.before")"
else
  check "stop dropped: raw kept" bash -c "[ \"\$(stty -F '$(e2e_tty)' -g)\" != '$(cat "$E2E_DIR/stty.before")' ]"
fi
kill -CONT "$pid"
sleep 0.3
check "continued: raw again" bash -c "[ \"\$(stty -F '$(e2e_tty)' -g)\" != '$(cat "$E2E_DIR/stty.before")' ]"
e2e_keys Down
check "continued: keys again" e2e_wait_for "50:E0"
kill -TERM "$pid"
check "SIGTERM ends with its signal" equals "$(e2e_wait_exit)" $((128 + 15))
check "modes restored after SIGTERM" e2e_stty_same
e2e_cleanup

e2e_start fault "$probe"
e2e_wait_for "terminal probe" >/dev/null
# SIGABRT rather than SIGSEGV, which a sanitizer build handles itself.
kill -ABRT "$(e2e_pid)"
check "a fatal signal ends with its signal" equals "$(e2e_wait_exit)" $((128 + 6))
check "modes restored after a fatal signal" e2e_stty_same
e2e_cleanup

e2e_finish
