# shellcheck shell=bash
# Runs Windows console programs under wine, headless, inside tmux, for the
# tests of the Windows build.
#
#   source "$(dirname "$0")/wine.sh"
#   wine_test_start          # $BUILD_DIR, $WIN_BUILD_DIR, $WIN_TEST_DIR (the
#                            # tests' programs), fail; skips without wine
#   wine_require FILE...     # exits 1 when a file is missing
#   wine_init                # $WINE_WORK: a private folder; the prefix made in it
#   wine_console ROWS DIR COMMAND...   # runs COMMAND in DIR in an 80 x ROWS console
#
# Every run has the private prefix (WINEPREFIX in $WINE_WORK, made once by
# wineboot), WINEDEBUG=-all and no X display, so wine gives the program a
# console on the tty of a tmux session of a private tmux server; one
# persistent wine server serves every run. A run that
# does not end within WINE_SECONDS (60) is killed and fails. At exit the
# tmux server and the prefix's wineserver are ended and the folder removed.

WINE_SECONDS=${WINE_SECONDS:-60}
WINE_WORK=""

_wine_cleanup() {
  if [[ -n $WINE_WORK ]]; then
    tmux -S "$WINE_WORK/tmux" kill-server 2>/dev/null
    WINEPREFIX=$WINE_WORK/prefix wineserver -k 2>/dev/null
    rm -rf "$WINE_WORK"
  fi
  WINE_WORK=""
}

wine_test_start() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd) || exit 1
  BUILD_DIR=$(cd "${BUILD_DIR:-$root/build}" && pwd) || exit 1
  WIN_BUILD_DIR=$(cd "${WIN_BUILD_DIR:-$root/build-win}" 2>/dev/null && pwd) || WIN_BUILD_DIR=$root/build-win
  WIN_TEST_DIR=$WIN_BUILD_DIR/tests
  failures=0
  if ! command -v wine >/dev/null 2>&1 || ! command -v wineboot >/dev/null 2>&1; then
    echo "SKIP: wine is not installed; the Windows tests need it (apt-get install wine64 wine)" >&2
    exit 77
  fi
  if [[ ! -f $WIN_BUILD_DIR/VIEWER.EXE ]] && ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
    echo "SKIP: mingw-w64 is not installed; the Windows tests need make windows (apt-get install g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)" >&2
    exit 77
  fi
  command -v tmux >/dev/null 2>&1 || { echo "FAILED: the Windows tests need tmux" >&2; exit 1; }
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

wine_require() {
  local f
  for f in "$@"; do
    [[ -f $f ]] || { echo "FAILED: no $f (make windows, make build)" >&2; exit 1; }
  done
}

wine_init() {
  WINE_WORK=$(mktemp -d "${TMPDIR:-/tmp}/wine.XXXXXX") || return 1
  trap _wine_cleanup EXIT
  export WINEPREFIX=$WINE_WORK/prefix WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  # One wine server for every run, until the cleanup ends it: no run starts
  # while the last one's server is shutting down.
  mkdir "$WINEPREFIX" && wineserver -p >/dev/null 2>&1 </dev/null ||
    { echo "FAILED: wineserver could not start" >&2; return 1; }
  # wineboot now and then gives up at once on a busy machine; a second try
  # in the same prefix finishes what the first began.
  timeout 120 wineboot -i >/dev/null 2>&1 </dev/null ||
    { sleep 1; timeout 120 wineboot -i >/dev/null 2>&1 </dev/null; } ||
    { echo "FAILED: wineboot could not make a prefix" >&2; return 1; }
}

# wine_console ROWS DIR COMMAND...: the exit code of COMMAND (wine and its
# arguments), or 124 when it was killed for taking too long. A run that
# ends with 75 (WINDRIVE's "nothing run yet: no console") is tried once more.
wine_console() {
  local rc
  _wine_console_once "$@"
  rc=$?
  if ((rc == 75)); then
    echo "wine_console: no console for the run; trying it once more" >&2
    sleep 1
    _wine_console_once "$@"
    rc=$?
  fi
  return "$rc"
}

_wine_console_once() {
  local rows=$1 dir=$2 rc
  shift 2
  local run=$WINE_WORK/run.sh
  {
    printf 'cd %q || exit 1\n' "$dir"
    printf '%q ' "$@"
    printf '2>%q\n' "$WINE_WORK/stderr"
    printf 'echo $? >%q\n' "$WINE_WORK/rc"
    printf 'tmux -S %q wait-for -S wine-done\n' "$WINE_WORK/tmux"
  } >"$run"
  rm -f "$WINE_WORK/rc"
  tmux -S "$WINE_WORK/tmux" new-session -d -x 80 -y "$rows" "bash $run" || return 1
  if ! timeout "$WINE_SECONDS" tmux -S "$WINE_WORK/tmux" wait-for wine-done; then
    tmux -S "$WINE_WORK/tmux" kill-server 2>/dev/null
    wineserver -k 2>/dev/null
    return 124
  fi
  rc=$(cat "$WINE_WORK/rc" 2>/dev/null)
  tmux -S "$WINE_WORK/tmux" kill-session 2>/dev/null
  [[ -s $WINE_WORK/stderr ]] && cat "$WINE_WORK/stderr" >&2
  return "${rc:-1}"
}
