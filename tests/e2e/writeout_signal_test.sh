#!/bin/bash
# T synced: the new file before the rename, the folder after it. And T
# interrupted: a fatal signal or a hang-up in the middle of a write-out
# (each write slowed by an LD_PRELOAD shim) ends build/manual with the old
# file as it was and no temporary file left in the folder, both where the
# new file is made unnamed (O_TMPFILE) and where the shim makes the system
# refuse that, so that it has a hidden name while it is written.
set -u
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/lib.sh"
e2e_need_tmux
manual=$BUILD_DIR/manual
shim=$BUILD_DIR/slow_write_shim.so
e2e_begin writeout_signal_test "$manual"
[ -f "$shim" ] || { echo "FAILED: no $shim (build first)"; exit 1; }

# writing PID DIR: the program has a file of DIR open other than the old one.
writing() {
  local link
  for link in /proc/"$1"/fd/*; do
    case $(readlink "$link" 2>/dev/null) in
      "$2"/.HANDBUCH.TXT.* | "$2/#"* | "$2"/*"(deleted)") return 0 ;;
    esac
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null; }

e2e_start writeout-sync env LD_PRELOAD="$shim" SLOW_WRITE_SHIM_LOG="$E2E_TMP/sync.log" "$manual"
work=$(e2e_workdir)
echo "alter Inhalt" >"$work/HANDBUCH.TXT"
e2e_wait_for "Zle:0001" >/dev/null
e2e_keys T
check "T: the file written" e2e_until 10 grep -q "^Ende des Handbuchs" "$work/HANDBUCH.TXT"
e2e_keys Escape
e2e_wait_exit >/dev/null
check "T: the file synced, renamed, then the folder synced" equals "$(cat "$E2E_TMP/sync.log")" \
  "$(printf 'fsync file\nrename\nfsync folder')"
e2e_cleanup

# SIGKILL cannot be caught: only a file without a name is sure not to stay.
for way in unnamed hidden; do
  for how in TERM HUP INT ABRT hang-up KILL; do
    [ "$how" = KILL ] && [ "$way" = hidden ] && continue
    shim_env=(LD_PRELOAD="$shim" SLOW_WRITE_SHIM_DELAY_US=5000)
    [ "$way" = hidden ] && shim_env+=(SLOW_WRITE_SHIM_NO_TMPFILE=1)
    e2e_start "writeout-$way-$how" env "${shim_env[@]}" "$manual"
    work=$(cd "$(e2e_workdir)" && pwd -P)
    echo "alter Inhalt" >"$work/HANDBUCH.TXT"
    e2e_wait_for "Zle:0001" >/dev/null
    pid=$(e2e_pid)
    e2e_keys T
    what="$how during a write-out ($way new file)"
    check "$what: the write-out is under way" e2e_until 10 writing "$pid" "$work"
    sleep 0.3
    check "$what: not done yet" equals "$(cat "$work/HANDBUCH.TXT")" "alter Inhalt"
    if [ "$how" = hang-up ]; then
      _e2e_tmux kill-server
      check "$what: the program ends" e2e_until 10 gone "$pid"
    else
      kill "-$how" "$pid"
      check "$what: ended by the signal" equals "$(e2e_wait_exit)" $((128 + $(kill -l "$how")))
    fi
    check "$what: the old file as it was" equals "$(cat "$work/HANDBUCH.TXT")" "alter Inhalt"
    check "$what: no other file" equals "$(ls -A "$work")" "HANDBUCH.TXT"
    e2e_cleanup
  done
done

e2e_finish
