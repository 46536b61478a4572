#!/bin/bash
# Every way out of build/manual gives the terminal back as it was: Esc,
# Ctrl-C at the search prompt, every signal from outside that ends a
# process (SIGINT, SIGTERM, SIGUSR1, SIGALRM, SIGXFSZ, SIGRTMIN, ...: the
# table below); after each the modes are those of before the viewer and
# the cursor shows. And the ways through that must not end it: Ctrl-C,
# Ctrl-Z and Ctrl-\ in the main loop are keys, Ctrl-S is S; SIGTSTP under
# job control gives the terminal back and SIGCONT takes it again with a
# full repaint; a SIGTSTP that cannot stop (no job control) leaves the
# viewer working; a signal ignored at the start stays ignored; a menu
# program that leaves the modes changed, or is ended by Ctrl-C, is no
# harm; a resize is new geometry, also one while the search prompt waits.
set -u
export LC_ALL=C.UTF-8
ulimit -c 0  # no core files from SIGQUIT and SIGSEGV
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
e2e_begin exit_paths_test "$manual"
tmp=$E2E_TMP

modes_before() { cat "$E2E_DIR/stty.before"; }
modes_now() { stty -F "$(e2e_tty)" -g; }
modes_are_before() { equals "$(modes_now)" "$(modes_before)"; }
modes_are_not_before() { differs "$(modes_now)" "$(modes_before)"; }
modes_are() { equals "$(modes_now)" "$1"; }
stopped() { [[ $(ps -o stat= -p "$1") == T* ]]; }
running() { [[ $(ps -o stat= -p "$1") == [RS]* ]]; }
lines=$(awk 'body { print } /^---$/ && !body { body = 1 }' "$SOURCE_DIR/documents/manual.txt" |
  sed -E 's/^~#[0-9Ii]//')
line() { sed -n "$(($1 + 1))p" <<<"$lines"; }  # line N, counted from 0
# After the viewer has ended: its exit status, the modes, the cursor.
ended_cleanly() {  # ended_cleanly HOW STATUS
  check "$1: exit status $2" equals "$(e2e_wait_exit)" "$2"
  check "$1: modes restored" e2e_stty_same
  check "$1: the cursor shows" e2e_wait_cursor_shown
}


# ---- Esc, after the control keys that are signals outside the viewer
e2e_start esc "$manual"
check "Esc: first screen" e2e_wait_for "Zle:0001"
pid=$(e2e_pid)
check "Esc: raw mode while the viewer runs" modes_are_not_before
e2e_keys C-c C-z "C-\\" PgDn
check "Ctrl-C, Ctrl-Z, Ctrl-\\ are keys: PgDn after them works" e2e_wait_for "Zle:0023"
check "Ctrl-C, Ctrl-Z, Ctrl-\\ are keys: the viewer runs on" running "$pid"
e2e_keys C-s
check "Ctrl-S is S, no flow control: the search prompt" e2e_wait_for "Suche : "
e2e_keys Enter
check "empty search: back to the text" e2e_wait_for "Zle:0023"
e2e_keys Escape
ended_cleanly "Esc" 0
e2e_cleanup

# ---- Ctrl-C at the search prompt
e2e_start break "$manual"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys S
e2e_wait_for "Suche : " >/dev/null
e2e_keys -l "dru"
e2e_wait_for "Suche : dru" >/dev/null
e2e_keys C-c
ended_cleanly "Ctrl-C at the prompt" $((128 + 2))
check "Ctrl-C at the prompt: ^C echoed" e2e_wait_for "Suche : dru^C"
e2e_cleanup

# ---- signals from outside: every one that ends a process (the real-time
# ones too) restores the terminal first and ends the viewer by itself
for sig in INT TERM HUP QUIT SEGV USR1 USR2 ALRM VTALRM PROF XCPU XFSZ SYS TRAP STKFLT PWR RTMIN RTMIN+5 RTMAX; do
  e2e_start "sig$sig" "$manual"
  e2e_wait_for "Zle:0001" >/dev/null
  e2e_keys PgDn
  e2e_wait_for "Zle:0023" >/dev/null
  kill "-$sig" "$(e2e_pid)"
  ended_cleanly "SIG$sig" $((128 + $(kill -l "$sig")))
  e2e_cleanup
done

# ---- a signal ignored when the viewer starts (nohup, a background job)
# stays ignored: SIGHUP and SIGUSR1 change nothing; SIGTERM still ends it
e2e_start ignored bash -c "trap '' HUP USR1; exec $(printf '%q' "$manual")"
e2e_wait_for "Zle:0001" >/dev/null
kill -HUP "$(e2e_pid)"
kill -USR1 "$(e2e_pid)"
e2e_keys PgDn
check "ignored SIGHUP and SIGUSR1: the viewer runs on" e2e_wait_for "Zle:0023"
kill -TERM "$(e2e_pid)"
ended_cleanly "SIGTERM after the ignored ones" $((128 + 15))
e2e_cleanup

# ---- SIGTSTP and SIGCONT
# Under a shell with job control the viewer is a job of its own: SIGTSTP
# stops it, the shell takes the terminal, and a line typed to the shell
# brings the job back to the foreground, as "fg" does.
e2e_job_shell "$tmp/jobs"
e2e_start stop "$tmp/jobs" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
pid=$(ps -o pid= --ppid "$(e2e_pid)" | tr -d ' ')
title=$(e2e_row 0)
raw=$(modes_now)
kill -TSTP "$pid"
check "SIGTSTP: the viewer stops" e2e_until 10 stopped "$pid"
check "SIGTSTP: the shell has the terminal" e2e_wait_for "angehalten"
check "SIGTSTP: the modes of before while stopped" modes_are_before
check "SIGTSTP: the cursor shows while stopped" e2e_wait_cursor_shown
e2e_keys Enter
check "SIGCONT: the viewer runs again" e2e_until 10 running "$pid"
check "SIGCONT: the status row is back" e2e_wait_for "Zle:0001"
check "SIGCONT: the title row is back" e2e_wait_row 0 "$title"
check "SIGCONT: the whole screen is drawn again" equals "$(e2e_row 2)" "$(line 1)"
check "SIGCONT: raw mode again" e2e_until 5 modes_are "$raw"
e2e_keys PgDn
check "SIGCONT: keys work" e2e_wait_for "Zle:0023"
e2e_keys Escape
ended_cleanly "Esc after SIGCONT" 0
e2e_cleanup

# Without job control the viewer's process group is orphaned, and the
# system discards the stop of SIGTSTP: the viewer goes on, and must go on
# in raw mode. SIGCONT afterwards changes nothing.
e2e_start orphaned "$manual"
e2e_wait_for "Zle:0001" >/dev/null
pid=$(e2e_pid)
raw=$(modes_now)
kill -TSTP "$pid"
e2e_until 2 stopped "$pid" 2>/dev/null
check "SIGTSTP that cannot stop: the viewer runs on" running "$pid"
e2e_keys PgDn
check "SIGTSTP that cannot stop: keys still work" e2e_wait_for "Zle:0023" 3
check "SIGTSTP that cannot stop: raw mode kept" modes_are "$raw"
kill -CONT "$pid"
e2e_keys PgDn
check "SIGCONT after it: keys work" e2e_wait_for "Zle:0045"
check "SIGCONT after it: raw mode" modes_are "$raw"
e2e_keys Escape
ended_cleanly "Esc after a SIGTSTP that could not stop" 0
e2e_cleanup

# ---- a menu program that leaves the modes changed, one ended by Ctrl-C
mkdir "$tmp/bin"
stty_program=$(command -v stty)
cat >"$tmp/bin/zirkomat" <<EOF
#!/bin/sh
$stty_program -echo -icanon -isig -ixon erase ^B
printf 'modes changed\n'
exit 0
EOF
chmod +x "$tmp/bin/zirkomat"
e2e_start menu env PATH="$tmp/bin" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
raw=$(modes_now)
e2e_keys PgDn
e2e_wait_for "Zle:0023" >/dev/null
e2e_keys M
check "menu changing the modes: the viewer comes back" e2e_wait_for "Zle:0023"
check "menu changing the modes: the viewer's raw mode, not the menu's" e2e_until 5 modes_are "$raw"
e2e_keys PgDn
check "menu changing the modes: keys work" e2e_wait_for "Zle:0045"
e2e_keys Escape
ended_cleanly "Esc after a menu changing the modes" 0
e2e_cleanup

cat >"$tmp/bin/zirkomat" <<EOF
#!/bin/sh
printf 'Menü wartet'
exec $(command -v sleep) 60
EOF
e2e_start menu-break env PATH="$tmp/bin" "$manual"
e2e_wait_for "Zle:0001" >/dev/null
pid=$(e2e_pid)
e2e_keys M
check "menu: it runs" e2e_wait_for "Menü wartet"
e2e_keys C-c
check "Ctrl-C in the menu program: the viewer comes back" e2e_wait_for "Zle:0001"
check "Ctrl-C in the menu program: the viewer runs on" running "$pid"
e2e_keys PgDn
check "Ctrl-C in the menu program: keys work" e2e_wait_for "Zle:0023"
e2e_keys Escape
ended_cleanly "Esc after Ctrl-C in the menu program" 0
e2e_cleanup

# ---- resize
e2e_start resize "$manual"
e2e_wait_for "Zle:0001" >/dev/null
status=$(e2e_row 24)
title=$(e2e_row 0)
e2e_resize 100 40
check "resize to 100 x 40: the status row on row 39" e2e_wait_row 39 "$status"
check "resize to 100 x 40: the title row holds the title alone" equals "$(e2e_row 0)" "$title"
check "resize to 100 x 40: text fills rows 1 to 38" equals "$(e2e_row 38)" "$(line 37)"
check "resize to 100 x 40: the title row" contains "$(e2e_row 0)" "Handbuch"
check "resize to 100 x 40: the cursor at the start of the status row" e2e_wait_cursor 39 0
e2e_keys PgDn
check "resize to 100 x 40: a page is 37 lines" e2e_wait_for "Zle:0038"
e2e_resize 80 25
check "back to 80 x 25: the status row on row 24" e2e_wait_row 24 "${status/Zle:0001/Zle:0038}"
# tmux keeps the rows around the cursor when it shrinks the window, so the
# old status row can stand on row 24 before the viewer has redrawn: wait for
# the text.
check "back to 80 x 25: text fills rows 1 to 23" e2e_wait_row 23 "$(line 59)"
e2e_keys Escape
ended_cleanly "Esc after resizes" 0
e2e_cleanup

# A resize while the search prompt waits for its line: the search's
# redraw is the first one in the new geometry.
e2e_start resize-prompt "$manual"
e2e_wait_for "Zle:0001" >/dev/null
title=$(e2e_row 0)
e2e_keys S
e2e_wait_for "Suche : " >/dev/null
e2e_resize 90 30
e2e_keys -l "drucker"
e2e_wait_for "Suche : drucker" >/dev/null
e2e_keys Enter
check "resize at the prompt: the found line's screen" e2e_wait_for "Zle:0301"
check "resize at the prompt: the status row on row 29" e2e_wait_row 29 "${status/Zle:0001/Zle:0301}" 3
check "resize at the prompt: the title row holds the title alone" equals "$(e2e_row 0)" "$title"
check "resize at the prompt: text row 1 shows line 300" equals "$(e2e_row 1)" "$(line 300)"
check "resize at the prompt: text fills rows 1 to 28" equals "$(e2e_row 28)" "$(line 327)"
e2e_keys Down
check "resize at the prompt: the next key is not lost" e2e_wait_for "Zle:0302" 3
e2e_keys Escape
ended_cleanly "Esc after a resize at the prompt" 0
e2e_cleanup

e2e_finish
