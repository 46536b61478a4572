# shellcheck shell=bash
# End-to-end test helpers: one program in a private tmux server, on a
# terminal of exactly 80 x 25, read back through capture-pane.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_need_tmux
#   e2e_begin viewer_test "$BUILD_DIR/manual"   # programs built, $E2E_TMP
#   e2e_start viewer "$BUILD_DIR/manual"
#   e2e_wait_for "0001"
#   e2e_keys PgDn
#   e2e_row 24                 # rows are counted from 0, as on the PC
#   e2e_keys Escape
#   check "ends with 0" equals "$(e2e_wait_exit)" 0
#   check "modes unchanged" e2e_stty_same
#   e2e_finish                                 # the script's exit status
#
# The program runs with TERM=xterm-256color and LANG=C.UTF-8 (LC_ALL and
# LC_CTYPE unset, and COLORTERM and the ZIRKOMAT_ settings too: a test
# sets them with env) in a fresh working folder, $(e2e_workdir). A small
# wrapper records `stty -g` before and after it and its exit status, and
# then keeps the pane open, so the last screen stays readable after the
# program has ended. Every function returns non-zero (after saying why on
# standard error) when what it waits for does not come.

E2E_SOCKET=""
E2E_SESSION=""
E2E_DIR=""
E2E_TMP=""

# The build and source folders: CTest sets them; by hand they default to
# build/ and the checkout this library lies in.
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BUILD_DIR=${BUILD_DIR:-$E2E_LIB_DIR/../../build}
SOURCE_DIR=${SOURCE_DIR:-$E2E_LIB_DIR/../..}

# e2e_need_programs PATH...: fails the test when a program is not built.
e2e_need_programs() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || { echo "FAILED: no program $program (build first)"; exit 1; }
  done
}

# e2e_begin NAME PROGRAM...: the start of every script. Fails the test when
# a program is not built, and makes the script's scratch folder, $E2E_TMP,
# removed at exit (kept when E2E_KEEP is set) with any tmux server left.
e2e_begin() {
  local name=$1
  shift
  e2e_need_programs "$@"
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/${name}.XXXXXX") || { echo "FAILED: no scratch folder"; exit 1; }
  trap _e2e_exit EXIT
}

_e2e_exit() {
  e2e_cleanup
  if [ -n "$E2E_TMP" ] && [ -z "${E2E_KEEP:-}" ]; then
    rm -rf "$E2E_TMP"
  fi
}

# Exits 77 (skipped) when tmux is not installed.
e2e_need_tmux() {
  if ! command -v tmux >/dev/null 2>&1; then
    echo "SKIP: tmux is not installed; end-to-end tests need it" >&2
    exit 77
  fi
}

_e2e_tmux() {
  tmux -L "$E2E_SOCKET" -f "$E2E_DIR/tmux.conf" "$@"
}

# e2e_start NAME CMD [ARGS...]: starts CMD in a new tmux server of its own.
e2e_start() {
  local name=$1
  shift
  if [ $# -eq 0 ]; then
    echo "e2e_start: no command" >&2
    return 2
  fi
  E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/e2e-${name}.XXXXXX") || return 1
  E2E_SOCKET="e2e-${name}-$$-${RANDOM}${RANDOM}"
  E2E_SESSION=$name
  mkdir "$E2E_DIR/work"
  trap _e2e_exit EXIT

  cat >"$E2E_DIR/tmux.conf" <<'EOF'
set -g default-size 80x25
set -g status off
set -g history-limit 0
EOF
  cat >"$E2E_DIR/run" <<'EOF'
#!/bin/bash
dir=$1
shift
cd "$dir/work" || exit 1
export TERM=xterm-256color LANG=C.UTF-8
unset LC_ALL LC_CTYPE COLORTERM ZIRKOMAT_PALETTE ZIRKOMAT_HIGHLIGHT ZIRKOMAT_MOUSE
stty -g >"$dir/stty.before" 2>/dev/null
"$@"
code=$?
stty -g >"$dir/stty.after" 2>/dev/null
echo "$code" >"$dir/exit.tmp"
mv "$dir/exit.tmp" "$dir/exit"
# Keep the pane, and with it the program's last screen.
exec sleep 2147483647
EOF
  chmod +x "$E2E_DIR/run"
  _e2e_tmux new-session -d -s "$E2E_SESSION" -x 80 -y 25 "$E2E_DIR/run" "$E2E_DIR" "$@" || {
    echo "e2e_start: tmux could not start the session" >&2
    return 1
  }
  # The wrapper records the modes before the program starts.
  local i
  for ((i = 0; i < 100; i++)); do
    [ -s "$E2E_DIR/stty.before" ] && return 0
    sleep 0.05
  done
  echo "e2e_start: the program did not start" >&2
  return 1
}

# The program's working folder.
e2e_workdir() {
  echo "$E2E_DIR/work"
}

# e2e_keys KEY...: tmux send-keys (key names like Escape, Up, PgDn, C-c, F1,
# or text; "-l TEXT" sends text literally).
e2e_keys() {
  _e2e_tmux send-keys -t "$E2E_SESSION" "$@"
}

# The screen as text, one line per row (trailing blanks trimmed);
# "e2e_screen -e" gives it with its attributes as escape sequences.
e2e_screen() {
  _e2e_tmux capture-pane -p "$@" -t "$E2E_SESSION"
}

# e2e_row N: row N of the screen, counted from 0.
e2e_row() {
  e2e_screen | sed -n "$(($1 + 1))p"
}

# The cursor as "ROW COL", counted from 0.
e2e_cursor() {
  _e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_y} #{cursor_x}'
}

# The process id of the program (the wrapper's child), for signals.
e2e_pid() {
  local wrapper
  wrapper=$(_e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_pid}') || return 1
  ps -o pid= --ppid "$wrapper" | tr -d ' ' | head -n 1
}

# The terminal device of the pane, to look at its modes from outside
# (stty -F "$(e2e_tty)" -g).
e2e_tty() {
  _e2e_tmux display-message -p -t "$E2E_SESSION" '#{pane_tty}'
}

# e2e_wait_for TEXT [SECONDS]: waits until TEXT shows on the screen
# (default 10 seconds); prints the screen when it does not.
e2e_wait_for() {
  local text=$1 timeout=${2:-10}
  local tries=$((timeout * 20)) i
  for ((i = 0; i < tries; i++)); do
    if e2e_screen | grep -qF -- "$text"; then
      return 0
    fi
    sleep 0.05
  done
  echo "e2e_wait_for: \"$text\" did not show within ${timeout}s; the screen:" >&2
  e2e_screen >&2
  return 1
}

# e2e_wait_row N TEXT [SECONDS]: waits until row N is exactly TEXT (trailing
# blanks trimmed; default 10 seconds); prints the row when it does not come.
e2e_wait_row() {
  local row=$1 text=$2 timeout=${3:-10}
  local tries=$((timeout * 20)) i
  for ((i = 0; i < tries; i++)); do
    [ "$(e2e_row "$row")" = "$text" ] && return 0
    sleep 0.05
  done
  echo "e2e_wait_row: row $row did not become \"$text\" within ${timeout}s; it is:" >&2
  echo "\"$(e2e_row "$row")\"" >&2
  return 1
}

# The PC's 16 colours as the programs send them with 256 colours (the
# nearest palette entry) and with direct colour (the VGA's RGB values),
# each to the ANSI foreground number of the same PC colour (30 to 37, 90
# to 97), so that a test names a PC colour the same way on every palette.
declare -A E2E_PC_COLOUR=(
  [5;16]=30 [5;19]=34 [5;34]=32 [5;37]=36 [5;124]=31 [5;127]=35 [5;130]=33 [5;248]=37
  [5;240]=90 [5;63]=94 [5;83]=92 [5;87]=96 [5;203]=91 [5;207]=95 [5;227]=93 [5;231]=97
  [2;0;0;0]=30 [2;0;0;170]=34 [2;0;170;0]=32 [2;0;170;170]=36
  [2;170;0;0]=31 [2;170;0;170]=35 [2;170;85;0]=33 [2;170;170;170]=37
  [2;85;85;85]=90 [2;85;85;255]=94 [2;85;255;85]=92 [2;85;255;255]=96
  [2;255;85;85]=91 [2;255;85;255]=95 [2;255;255;85]=93 [2;255;255;255]=97
)

# e2e_sgr_runs N: row N as runs of equal attributes, one run a line,
# "FG BG BLINK<TAB>TEXT": FG and BG the SGR numbers in effect (39 and 49
# for the defaults), BLINK 1 or 0. Read from capture-pane -e, whose
# attribute changes carry on from one row to the next. A 256-colour or
# RGB colour of one of the PC's colours counts as its ANSI number (FG 30
# to 37 and 90 to 97, BG 40 to 47 and 100 to 107); any other stays as
# it was sent ("38;5;N", "48;2;R;G;B"). With E2E_SGR_RAW=1 every colour
# stays as it was sent.
e2e_sgr_runs() {
  local want=$1 screen line seg params text state p row=0 fg=39 bg=49 blink=0
  local run_state="" run_text="" first i colour
  local -a segs ps
  screen=$(e2e_screen -e) || return 1
  while IFS= read -r line; do
    IFS=$'\e' read -ra segs <<<"$line"
    first=1
    for seg in "${segs[@]}"; do
      text=$seg
      if [ -z "$first" ] && [[ $seg =~ ^\[([0-9\;]*)m(.*)$ ]]; then
        params=${BASH_REMATCH[1]}
        text=${BASH_REMATCH[2]}
        IFS=';' read -ra ps <<<"$params"
        [ ${#ps[@]} -eq 0 ] && ps=(0)
        for ((i = 0; i < ${#ps[@]}; i++)); do
          p=${ps[i]}
          case $p in
            0 | '') fg=39 bg=49 blink=0 ;;
            5 | 6) blink=1 ;;
            25) blink=0 ;;
            3[0-79] | 9[0-7]) fg=$p ;;
            4[0-79] | 10[0-7]) bg=$p ;;
            38 | 48)
              if [ "${ps[i + 1]:-}" = 2 ]; then
                colour="2;${ps[i + 2]:-};${ps[i + 3]:-};${ps[i + 4]:-}"
                i=$((i + 4))
              else
                colour="5;${ps[i + 2]:-}"
                i=$((i + 2))
              fi
              if [ -z "${E2E_SGR_RAW:-}" ] && [ -n "${E2E_PC_COLOUR[$colour]:-}" ]; then
                colour=${E2E_PC_COLOUR[$colour]}
                [ "$p" = 48 ] && colour=$((colour + 10))
              else
                colour="$p;$colour"
              fi
              if [ "$p" = 38 ]; then fg=$colour; else bg=$colour; fi
              ;;
          esac
        done
      fi
      first=""
      if [ "$row" -eq "$want" ] && [ -n "$text" ]; then
        state="$fg $bg $blink"
        if [ "$state" != "$run_state" ] && [ -n "$run_text" ]; then
          printf '%s\t%s\n' "$run_state" "$run_text"
          run_text=""
        fi
        run_state=$state
        run_text+=$text
      fi
    done
    if [ "$row" -eq "$want" ]; then
      [ -n "$run_text" ] && printf '%s\t%s\n' "$run_state" "$run_text"
      return 0
    fi
    row=$((row + 1))
  done <<<"$screen"
}

# e2e_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# what its last try says on standard error is shown.
e2e_until() {
  local tries=$(($1 * 20)) i
  shift
  for ((i = 1; i < tries; i++)); do
    "$@" 2>/dev/null && return 0
    sleep 0.05
  done
  "$@"
}

_e2e_cursor_is() {
  [ "$(e2e_cursor)" = "$1" ] || { echo "e2e_wait_cursor: the cursor is at $(e2e_cursor), not $1" >&2; return 1; }
}

# e2e_wait_cursor ROW COL [SECONDS]: waits until the cursor stands there
# (the program's last output may still be on its way to the terminal).
e2e_wait_cursor() {
  e2e_until "${3:-10}" _e2e_cursor_is "$1 $2"
}

_e2e_cursor_shows() {
  [ "$(e2e_cursor_visible)" = 1 ] || { echo "e2e_wait_cursor_shown: the cursor is hidden" >&2; return 1; }
}

# e2e_wait_cursor_shown [SECONDS]: waits until the terminal shows its cursor.
e2e_wait_cursor_shown() {
  e2e_until "${1:-10}" _e2e_cursor_shows
}

# 1 when the terminal shows its cursor, 0 when it is hidden.
e2e_cursor_visible() {
  _e2e_tmux display-message -p -t "$E2E_SESSION" '#{cursor_flag}'
}

# 1 once the program has rung the terminal's bell, else 0 (a new session
# starts at 0).
e2e_bell() {
  _e2e_tmux display-message -p -t "$E2E_SESSION" '#{window_bell_flag}'
}

# The terminal's size as COLUMNSxROWS.
e2e_size() {
  _e2e_tmux display-message -p -t "$E2E_SESSION" '#{window_width}x#{window_height}'
}

# e2e_resize COLUMNS ROWS: gives the terminal a new size.
e2e_resize() {
  _e2e_tmux resize-window -t "$E2E_SESSION" -x "$1" -y "$2"
}

# e2e_wait_exit [SECONDS]: waits until the program has ended (default 10
# seconds) and prints its exit status.
# shellcheck disable=SC2120  # the timeout is optional
e2e_wait_exit() {
  local timeout=${1:-10}
  local tries=$((timeout * 20)) i
  for ((i = 0; i < tries; i++)); do
    if [ -f "$E2E_DIR/exit" ]; then
      cat "$E2E_DIR/exit"
      return 0
    fi
    sleep 0.05
  done
  echo "e2e_wait_exit: the program did not end within ${timeout}s; the screen:" >&2
  e2e_screen >&2
  return 1
}

# Succeeds when the terminal's modes after the program are those before it.
e2e_stty_same() {
  local before after
  before=$(cat "$E2E_DIR/stty.before" 2>/dev/null)
  after=$(cat "$E2E_DIR/stty.after" 2>/dev/null)
  if [ -z "$before" ] || [ "$before" != "$after" ]; then
    echo "e2e_stty_same: the terminal's modes changed" >&2
    echo "  before: $before" >&2
    echo "  after:  $after" >&2
    return 1
  fi
}

# e2e_job_shell FILE: writes FILE, a shell with job control that runs its
# arguments as a job: a job stopped (Ctrl-Z, SIGTSTP) clears the screen,
# says "angehalten", and comes back to the foreground on a line typed to
# it; the shell ends with the job's exit code.
e2e_job_shell() {
  cat >"$1" <<'EOF'
#!/bin/bash
set -m
"$@"
rc=$?
while [ "$rc" -eq $((128 + 20)) ]; do
  printf '\033[2J\033[Hangehalten'
  read -r _
  fg >/dev/null
  rc=$?
done
exit "$rc"
EOF
  chmod +x "$1"
}

# Ends the tmux server and removes its folder (kept when E2E_KEEP is set).
# It runs at exit too.
e2e_cleanup() {
  if [ -n "$E2E_SOCKET" ]; then
    _e2e_tmux kill-server >/dev/null 2>&1
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
    E2E_SOCKET=""
  fi
  if [ -n "$E2E_DIR" ] && [ -z "${E2E_KEEP:-}" ]; then
    rm -rf "$E2E_DIR"
  fi
  E2E_DIR=""
}

# ---- checks: each script counts its checks and failures, and ends with
# e2e_finish.
checks=0
failures=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
equals() { [ "$1" = "$2" ] || { echo "  expected \"$2\", got \"$1\"" >&2; return 1; }; }
differs() { [ "$1" != "$2" ] || { echo "  \"$1\" is unchanged" >&2; return 1; }; }
contains() { [[ $1 == *"$2"* ]] || { echo "  \"$1\" lacks \"$2\"" >&2; return 1; }; }
begins() { [[ $1 == "$2"* ]] || { echo "  \"$1\" does not begin with \"$2\"" >&2; return 1; }; }

# e2e_finish: the end of every script: exits 1 when a check failed or none
# ran, else 0.
e2e_finish() {
  if [ "$checks" -eq 0 ]; then
    echo "FAILED: no check ran"
    exit 1
  fi
  if [ "$failures" -ne 0 ]; then
    echo "$failures of $checks checks failed"
    exit 1
  fi
  echo "all $checks checks passed"
  exit 0
}
